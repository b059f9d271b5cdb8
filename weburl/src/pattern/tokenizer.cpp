// Pattern string tokens. https://urlpattern.spec.whatwg.org/#tokenizing
#include <unicode/uchar.h>

#include "encoding.h"
#include "pattern/internal.h"

namespace weburl::pattern {
namespace {

// Splits a pattern string into typed tokens, reading UTF-8 one code point at a time and closing
// the list with an End token. tokenize looks at the code point that begins each token and picks
// the rule for it. The rules share one Tokenizer, in which index marks the start of the current
// token while next_index runs ahead as the reading position. Adding a token moves index forward,
// which is what keeps the main loop advancing. Malformed syntax stops the run under the strict
// policy and otherwise becomes an InvalidChar token.
constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at `index`, or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t index, char32_t& cp) {
  // The index must be below s.size(), as the first byte is read unchecked. For E2 82 AC the lead
  // byte gives 2, the next makes it 0x82, and the last 0x20AC.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(index);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t length;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and F5 upwards would exceed 10FFFF, so none of them
  // counts as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (index + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char b = byte(index + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches what the lead byte ranges let through: E0 80 80 is overlong, ED A0 80 is the surrogate
  // D800, and F4 90 80 80 gives 110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string to_usv(std::string_view input) {
  if (detail::is_valid_utf8(input)) return std::string(input);
  std::string out;
  out.reserve(input.size());
  detail::append_utf8_replacing(out, input);
  return out;
}

char32_t decode_at(std::string_view input, std::size_t index, std::size_t& length) {
  char32_t cp;
  length = sequence_length(input, index, cp);
  if (length == 0) {
    // An ill-formed byte counts as one position, so a reader that adds length moves on instead of
    // looping on it.
    length = 1;
    return kReplacement;
  }
  return cp;
}

bool is_valid_name_code_point(char32_t cp, bool first) {
  // ECMAScript IdentifierStart / IdentifierPart.
  if (cp == U'$') return true;
  // '_' is not in ID_Start and has to be named here; ID_Continue already contains it. Digits are
  // only in ID_Continue, so a name cannot begin with one.
  if (first) return cp == U'_' || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_START);
  if (cp == 0x200C || cp == 0x200D) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_CONTINUE);
}

namespace {

bool is_ascii(char32_t cp) {
  return cp < 0x80;
}

// Between tokens only index counts, since the main loop seeks to it before reading; next_index may
// be left anywhere by a rule that looked ahead. error is set only under the strict policy.
struct Tokenizer {
  std::string_view input;
  TokenizePolicy policy = TokenizePolicy::Strict;
  std::vector<Token> token_list;
  std::size_t index = 0;
  std::size_t next_index = 0;
  char32_t code_point = 0;
  std::optional<std::string> error;

  // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
  void get_next_code_point() {
    std::size_t length;
    code_point = decode_at(input, next_index, length);
    next_index += length;
  }
  void seek_and_get_next_code_point(std::size_t i) {
    next_index = i;
    get_next_code_point();
  }
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    // The token records index before it is moved, so its position is where the syntax starts,
    // while its value may start later. For ":id" at 0 the token has position 0 and value "id".
    token_list.push_back({type, index, std::string(input.substr(value_position, value_length))});
    index = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index, index);
  }
  // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
  // Returns false when the policy is strict (the caller stops with `error` set).
  bool process_tokenizing_error(std::size_t next_position, std::size_t value_position,
                                const char* what) {
    if (policy == TokenizePolicy::Strict) {
      error = std::string(what) + " at position " + std::to_string(index);
      return false;
    }
    // The offending text becomes the token's value and scanning resumes at next_position, so what
    // follows is read again as ordinary pattern text.
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  // Steps 8.x of tokenize: a "(regexp)" group. Returns false on a strict error.
  bool tokenize_regexp() {
    // Starts at 1 for the '(' the caller has already read; the group ends when the count returns
    // to 0.
    int depth = 1;
    std::size_t regexp_position = next_index;
    std::size_t regexp_start = regexp_position;
    const char* failure = nullptr;
    while (regexp_position < input.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (!is_ascii(code_point)) {
        failure = "non-ASCII character in a regular expression group";
        break;
      }
      if (regexp_position == regexp_start && code_point == U'?') {
        failure = "a regular expression group may not start with '?'";
        break;
      }
      if (code_point == U'\\') {
        if (next_index >= input.size()) {
          failure = "a regular expression group ends in a backslash";
          break;
        }
        get_next_code_point();
        if (!is_ascii(code_point)) {
          failure = "non-ASCII character in a regular expression group";
          break;
        }
        // Skips the backslash together with the character after it, so \) does not close the group
        // and \( does not open one.
        regexp_position = next_index;
        continue;
      }
      if (code_point == U')') {
        if (--depth == 0) {
          regexp_position = next_index;
          break;
        }
      } else if (code_point == U'(') {
        ++depth;
        if (next_index >= input.size()) {
          failure = "unbalanced '(' in a regular expression group";
          break;
        }
        // Looks one code point past a nested '(' to make sure it begins "(?", then puts the
        // reading position back so that the '?' is scanned in the next round.
        std::size_t temporary_position = next_index;
        get_next_code_point();
        if (code_point != U'?') {
          failure = "capturing groups inside a regular expression group are not allowed";
          break;
        }
        next_index = temporary_position;
      }
      regexp_position = next_index;
    }
    // Checked before depth, which is also nonzero after an early exit, so the more specific
    // message wins. In either case a lenient run gives up only the '(' and resumes right after it.
    if (failure) return process_tokenizing_error(regexp_start, index, failure);
    if (depth != 0)
      return process_tokenizing_error(regexp_start, index, "unbalanced '(' in the pattern");
    // The position is past the closing ')', hence the extra 1: for "(ab)" it is 4 - 1 - 1 = 2, and
    // for "()" it is 0, which is refused.
    std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0)
      return process_tokenizing_error(regexp_start, index, "empty regular expression group");
    add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
    return true;
  }
};

}  // namespace

support::Expected<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  Tokenizer t;
  t.input = input;
  t.policy = policy;
  while (t.index < input.size()) {
    t.seek_and_get_next_code_point(t.index);
    switch (t.code_point) {
      case U'*':
        t.add_token_with_default_position_and_length(TokenType::Asterisk);
        continue;
      case U'+':
      case U'?':
        t.add_token_with_default_position_and_length(TokenType::OtherModifier);
        continue;
      case U'\\': {
        if (t.next_index >= input.size()) {
          if (!t.process_tokenizing_error(t.next_index, t.index, "trailing backslash"))
            return support::fail(*t.error);
          continue;
        }
        std::size_t escaped_index = t.next_index;
        t.get_next_code_point();
        // The value is the escaped code point without its backslash, while the token's position
        // remains that of the backslash.
        t.add_token_with_default_length(TokenType::EscapedChar, t.next_index, escaped_index);
        continue;
      }
      case U'{':
        t.add_token_with_default_position_and_length(TokenType::Open);
        continue;
      case U'}':
        t.add_token_with_default_position_and_length(TokenType::Close);
        continue;
      case U':': {
        std::size_t name_position = t.next_index;
        std::size_t name_start = name_position;
        while (name_position < input.size()) {
          t.seek_and_get_next_code_point(name_position);
          bool first_code_point = name_position == name_start;
          // Stops without advancing name_position, so the character that ends the name starts the
          // next token: ":id/" gives the name "id", then '/'.
          if (!is_valid_name_code_point(t.code_point, first_code_point)) break;
          name_position = t.next_index;
        }
        if (name_position <= name_start) {
          if (!t.process_tokenizing_error(name_start, t.index, "missing group name after ':'"))
            return support::fail(*t.error);
          continue;
        }
        t.add_token_with_default_length(TokenType::Name, name_position, name_start);
        continue;
      }
      case U'(':
        if (!t.tokenize_regexp()) return support::fail(*t.error);
        continue;
      default:
        t.add_token_with_default_position_and_length(TokenType::Char);
    }
  }
  // The loop ends with index at the end of the input, so this token has an empty value, and an
  // empty pattern yields it alone.
  t.add_token_with_default_length(TokenType::End, t.index, t.index);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // list would be copied.
  return std::move(t.token_list);
}

}  // namespace weburl::pattern
