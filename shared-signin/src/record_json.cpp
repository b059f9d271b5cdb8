// Our own strict reader of the record's JSON: duplicate keys, null and out-of-range numbers
// make the text invalid, unknown keys are skipped whatever they hold.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "text.h"
#include "vebro/signin/record.h"

namespace vebro::signin {
namespace {

// Bounds the recursion of skip_value, so deeply nested input cannot use up the stack. The value of
// an unknown key is level 1, and a value at level 129 makes the text invalid.
constexpr int kMaxDepth = 128;

// A cursor that moves forward over text it does not own, so the text must outlive it. Methods that
// fail may leave the cursor in the middle of a token; callers then give up on the whole text
// instead of trying another reading.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  bool at_end() const { return i_ == s_.size(); }
  // On a mismatch only white space is skipped, so another character can be tried next.
  bool consume(char c) {
    skip_space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  char peek() {
    skip_space();
    // The end of the text and a real zero byte look alike here; both lead callers to their default
    // case, which fails.
    return i_ < s_.size() ? s_[i_] : '\0';
  }

  std::optional<std::string> string() {
    if (!consume('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      // The check runs on the decoded text, so it covers raw bytes from the input as well as the
      // output of escapes.
      if (c == '"') return detail::is_valid_utf8(out) ? std::optional(out) : std::nullopt;
      // Control characters must be written as escapes; a raw line break inside a string is
      // invalid.
      if (c < 0x20) return std::nullopt;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      switch (s_[i_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          char32_t cp = *unit;
          // A low surrogate is valid only as the second half of a pair, which is read below.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return std::nullopt;
            i_ += 2;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A JSON number token; `integral` tells whether it had no fraction and no exponent.
  std::optional<std::string_view> number(bool& integral) {
    skip_space();
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !is_digit(s_[i_])) return std::nullopt;
    // A leading zero stands alone: "01" gives the token "0", and the "1" left over fails the
    // caller's next consume.
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      if (i_ >= s_.size() || !is_digit(s_[i_])) return std::nullopt;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size() || !is_digit(s_[i_])) return std::nullopt;
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    return s_.substr(start, i_ - start);
  }

  std::optional<std::int64_t> integer(std::int64_t min, std::int64_t max) {
    bool integral = false;
    auto token = number(integral);
    // "1.0" and "1e2" are rejected even though their values are whole.
    if (!token || !integral) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(token->data(), token->data() + token->size(), value);
    // from_chars reports a number beyond 64 bits as an error, so the value never wraps before the
    // range test.
    if (ec != std::errc() || end != token->data() + token->size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
  }

  bool literal(std::string_view word) {
    skip_space();
    // What follows the word is not looked at: in "truex" the "x" is left over and fails the
    // caller's next step.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // Any JSON value, checked and thrown away.
  bool skip_value(int depth) {
    if (depth > kMaxDepth) return false;
    switch (peek()) {
      case '"':
        return string().has_value();
      case '{': {
        consume('{');
        // The empty object is handled apart, because after a comma the loop demands another
        // member; that is how a trailing comma gets rejected.
        if (consume('}')) return true;
        do {
          if (!string() || !consume(':') || !skip_value(depth + 1)) return false;
        } while (consume(','));
        return consume('}');
      }
      case '[': {
        consume('[');
        if (consume(']')) return true;
        do {
          if (!skip_value(depth + 1)) return false;
        } while (consume(','));
        return consume(']');
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default: {
        bool integral = false;
        return number(integral).has_value();
      }
    }
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  std::optional<char32_t> hex4() {
    // i_ never passes the size, so the subtraction cannot wrap.
    if (s_.size() - i_ < 4) return std::nullopt;
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<char32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return v;
  }

  // Expects a code point that is no surrogate, which string() ensures. U+00E9 takes the second
  // branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

constexpr std::int64_t kI64Min = INT64_MIN;
constexpr std::int64_t kI64Max = INT64_MAX;

std::optional<SharedRecord> read_object(Reader& r) {
  // An optional that is already filled also marks its key as seen, which is how a duplicate is
  // found. Null fails because string() and integer() do not accept it.
  std::optional<std::int64_t> v, updated_at;
  std::optional<std::string> user_id, refresh_token;
  if (!r.consume('{')) return std::nullopt;
  if (!r.consume('}')) {
    do {
      auto key = r.string();
      if (!key || !r.consume(':')) return std::nullopt;
      if (*key == "v") {
        if (v) return std::nullopt;
        // The range makes the later cast to uint8_t lossless; whether the version is supported is
        // decided in parse_shared_record.
        v = r.integer(0, 255);
        if (!v) return std::nullopt;
      } else if (*key == "user_id") {
        if (user_id) return std::nullopt;
        user_id = r.string();
        if (!user_id) return std::nullopt;
      } else if (*key == "refresh_token") {
        if (refresh_token) return std::nullopt;
        refresh_token = r.string();
        if (!refresh_token) return std::nullopt;
      } else if (*key == "updated_at") {
        if (updated_at) return std::nullopt;
        updated_at = r.integer(kI64Min, kI64Max);
        if (!updated_at) return std::nullopt;
      } else if (!r.skip_value(1)) {
        return std::nullopt;
      }
    } while (r.consume(','));
    if (!r.consume('}')) return std::nullopt;
  }
  // updated_at is the only key that may be absent, and then counts as 0.
  if (!v || !user_id || !refresh_token) return std::nullopt;
  return SharedRecord{static_cast<std::uint8_t>(*v), std::move(*user_id), std::move(*refresh_token),
                      updated_at.value_or(0)};
}

// The same record by position: version, user id, refresh token and an optional time, as in
// [1,"u1","...",0]. A fifth element fails at the closing bracket.
std::optional<SharedRecord> read_array(Reader& r) {
  if (!r.consume('[')) return std::nullopt;
  auto v = r.integer(0, 255);
  if (!v || !r.consume(',')) return std::nullopt;
  auto user_id = r.string();
  if (!user_id || !r.consume(',')) return std::nullopt;
  auto refresh_token = r.string();
  if (!refresh_token) return std::nullopt;
  std::int64_t updated_at = 0;
  if (r.consume(',')) {
    auto t = r.integer(kI64Min, kI64Max);
    if (!t) return std::nullopt;
    updated_at = *t;
  }
  if (!r.consume(']')) return std::nullopt;
  return SharedRecord{static_cast<std::uint8_t>(*v), std::move(*user_id), std::move(*refresh_token),
                      updated_at};
}

}  // namespace

// Accepts either form with white space around it, but nothing else after it. Syntax comes first,
// then the version and the validators from record.h, so a well-formed record with version 2 or a
// 15-byte token also gives nullopt.
std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  Reader r(text);
  std::optional<SharedRecord> record;
  switch (r.peek()) {
    case '{':
      record = read_object(r);
      break;
    case '[':
      record = read_array(r);
      break;
    default:
      return std::nullopt;
  }
  r.skip_space();
  if (!record || !r.at_end()) return std::nullopt;
  if (record->v != 1 || !valid_user_id(record->user_id) ||
      !valid_refresh_token(record->refresh_token))
    return std::nullopt;
  return record;
}

}  // namespace vebro::signin
