// std::regex as the engine for components with "(regexp)" groups.
#include "pattern/regex_provider.h"

#include <pthread.h>

#include <vector>

namespace weburl::pattern {
namespace {

// Turns an ECMAScript regular expression written for the "v" flag into one std::regex accepts,
// then compiles and runs it. translate_for_std_regex walks the source once and hands escapes and
// bracketed classes to helpers that share its output string and position; on success each leaves
// the position just past what it consumed. Refused syntax comes back as an error message, and
// compile builds the engine object only from a source that was translated in full. exec then
// chooses by input length whether to match on the calling thread, on a helper thread, or not at
// all.
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Two fixed digits make the result a literal both inside and outside a class, so callers need not
// know which characters are special there. Only the low eight bits are written.
std::string hex_escape(unsigned value) {
  static const char* digits = "0123456789ABCDEF";
  return {'\\', 'x', digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// The argument has to bring its own verb: "named groups are" becomes "regular expression: named
// groups are not supported".
support::Unexpected<std::string> unsupported(std::string_view what) {
  return support::fail("regular expression: " + std::string(what) + " not supported");
}
support::Unexpected<std::string> invalid(std::string_view what) {
  return support::fail("invalid regular expression: " + std::string(what));
}

// \u and \x escapes: only ASCII values have a byte to match.
support::Expected<std::string> translate_code_escape(std::string_view s, std::size_t& i) {
  char kind = s[i];  // at 'x' or 'u'
  unsigned long value = 0;
  std::size_t end;
  if (kind == 'x') {
    if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2]))
      return invalid("\\x needs two hexadecimal digits");
    value = std::stoul(std::string(s.substr(i + 1, 2)), nullptr, 16);
    end = i + 3;
  } else if (i + 1 < s.size() && s[i + 1] == '{') {
    std::size_t close = s.find('}', i + 2);
    // Six digits are enough for 10FFFF and keep the number within the range of stoul. Together
    // with the digit check below, this means the conversion cannot throw.
    if (close == std::string_view::npos || close == i + 2 || close - (i + 2) > 6)
      return invalid("malformed \\u{...} escape");
    for (std::size_t k = i + 2; k < close; ++k)
      if (!is_hex(s[k])) return invalid("malformed \\u{...} escape");
    value = std::stoul(std::string(s.substr(i + 2, close - i - 2)), nullptr, 16);
    end = close + 1;
  } else {
    if (i + 4 >= s.size()) return invalid("\\u needs four hexadecimal digits");
    for (std::size_t k = i + 1; k <= i + 4; ++k)
      if (!is_hex(s[k])) return invalid("\\u needs four hexadecimal digits");
    value = std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16);
    end = i + 5;
  }
  if (value > 0x7F) return unsupported("escapes of non-ASCII characters are");
  // The caller's position moves only here, after the last check, so a refused escape leaves it on
  // the letter.
  i = end;
  return hex_escape(static_cast<unsigned>(value));
}

constexpr std::size_t kMaxNesting = 1000;
constexpr std::string_view kSyntaxCharacters = "^$\\.*+?()[]{}|/";
// Punctuation that may be escaped inside a class but not outside: [\&] is accepted, while \& on
// its own is an unknown escape.
constexpr std::string_view kClassReservedPunctuators = "&-!#%,:;<=>@`~";
// Two of the same in a row inside a class are refused, so [!!] fails and [!] passes. '-' is absent
// because translate_class tests "--" separately.
constexpr std::string_view kDoublePunctuatorChars = "&!#$%*+,.:;<=>?@^`~";

bool contains(std::string_view set, char c) {
  return set.find(c) != std::string_view::npos;
}

// One escape, at s[i] == '\\'; appends its translation and advances i past it.
support::Status translate_escape(std::string_view s, std::size_t& i, bool in_class,
                                 std::string& out) {
  if (i + 1 >= s.size()) return invalid("trailing backslash");
  char c = s[i + 1];
  switch (c) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
      out += '\\';
      out += c;
      i += 2;
      return {};
    case 'b':
      out += in_class ? "\\x08" : "\\b";  // backspace inside a class
      i += 2;
      return {};
    case 'B':
      if (in_class) return invalid("\\B inside a class");
      out += "\\B";
      i += 2;
      return {};
    case 'c':
      if (i + 2 >= s.size() || !is_ascii_letter(s[i + 2])) return invalid("\\c needs a letter");
      // The remainder maps both cases of a letter to one control code: 'J' is 74 and 'j' is 106,
      // both leave 10, and the output is \x0A.
      out += hex_escape(static_cast<unsigned>(s[i + 2]) % 32);
      i += 3;
      return {};
    case 'x':
    case 'u': {
      // translate_code_escape expects the position on the letter, so the backslash is stepped over
      // first; the rest of the escape is consumed there.
      ++i;
      auto escaped = translate_code_escape(s, i);
      if (!escaped) return support::fail(escaped.error());
      out += *escaped;
      return {};
    }
    case 'k':
      return unsupported("named back-references are");
    case 'p':
    case 'P':
      return unsupported("Unicode property escapes are");
    case 'q':
      return in_class ? unsupported("string literals in classes (\\q{...}) are")
                      : invalid("\\q outside a class");
    case '0':
      // \0 means NUL only when no digit follows, so \012 is refused instead of being read as an
      // octal code.
      if (i + 2 < s.size() && is_digit(s[i + 2])) return invalid("octal escapes are not allowed");
      out += "\\x00";
      i += 2;
      return {};
    default:
      break;
  }
  // Digits are copied unchanged, so \12 stays a reference to group 12. Whether that group exists
  // is left to the std::regex constructor, whose exception compile turns into an error.
  if (is_digit(c)) {
    if (in_class) return invalid("back-reference inside a class");
    out += '\\';
    for (i += 1; i < s.size() && is_digit(s[i]); ++i) out += s[i];
    return {};
  }
  if (contains(kSyntaxCharacters, c) || (in_class && contains(kClassReservedPunctuators, c))) {
    // Writing the code instead of copying the escape avoids depending on which identity escapes
    // the engine takes: \. becomes \x2E and still matches only a dot.
    out += hex_escape(static_cast<unsigned char>(c));
    i += 2;
    return {};
  }
  return invalid(std::string("unknown escape '\\") + c + "'");
}

// A class, at s[i] == '['; appends its translation and advances i past the closing ']'.
support::Status translate_class(std::string_view s, std::size_t& i, std::string& out) {
  std::size_t start = i + 1;
  bool negated = start < s.size() && s[start] == '^';
  std::size_t j = negated ? start + 1 : start;
  if (j < s.size() && s[j] == ']') {
    // std::regex misreads both: "[^]" is any character, "[]" none.
    out += negated ? "[\\s\\S]" : "(?!)";
    i = j + 1;
    return {};
  }
  out += negated ? "[^" : "[";
  std::size_t first = j;
  while (true) {
    if (j >= s.size()) return invalid("unterminated class");
    char c = s[j];
    if (c == ']') break;
    // NUL stands in for "no next character". It belongs to none of the sets tested below, so the
    // pair checks fail quietly at the end of the source.
    char next = j + 1 < s.size() ? s[j + 1] : '\0';
    if (c == '\\') {
      SUPPORT_TRY(translate_escape(s, j, true, out));
      continue;
    }
    if (c == '[') return unsupported("nested classes and class set operations are");
    if (c == '-' && next == '-') return unsupported("class set subtraction (--) is");
    // Tested before the general pair check, whose set also holds '&', so that the message says
    // unsupported rather than invalid.
    if (c == '&' && next == '&') return unsupported("class set intersection (&&) is");
    if (c == next && contains(kDoublePunctuatorChars, c))
      return invalid(std::string("'") + c + c + "' inside a class");
    if (contains("(){}/|", c))
      return invalid(std::string("'") + c + "' must be escaped in a class");
    // A bare '-' is accepted only between two items, as in [a-z]. Because first lies past any '^',
    // [^-a] is refused just like [-a] and [a-].
    if (c == '-' && (j == first || next == ']'))
      return invalid("'-' at the edge of a class must be escaped");
    out += c;
    ++j;
  }
  out += ']';
  i = j + 1;
  return {};
}

}  // namespace

// Branches that consume several characters append and move i themselves, then continue; the others
// break to the shared one-character copy at the bottom of the loop. A new branch must do one or
// the other, or text is lost or doubled.
support::Expected<std::string> translate_for_std_regex(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  // What a quantifier would apply to; with the "v" flag only atoms may be repeated, once.
  enum class Last { Nothing, Atom, Quantifier, Assertion } last = Last::Nothing;
  // The size is the current nesting depth, and the last entry tells ')' which kind of group it
  // closes.
  std::vector<bool> lookaround_groups;  // open groups: is it a lookahead?
  // Uses up the atom before it: a* leaves Quantifier behind, so a second '*' fails. At the start,
  // after '(' or '|', and after an assertion there is no atom, so (*a), ^* and (?=a)* are refused.
  auto quantifier = [&]() -> support::Status {
    if (last == Last::Atom) {
      last = Last::Quantifier;
      return {};
    }
    return invalid(last == Last::Quantifier ? "quantifier after a quantifier"
                                            : "nothing to repeat");
  };
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    switch (c) {
      case '\\': {
        // Read before translate_escape moves i, because the state set afterwards depends on this
        // letter.
        char next = i + 1 < s.size() ? s[i + 1] : '\0';
        SUPPORT_TRY(translate_escape(s, i, false, out));
        last = (next == 'b' || next == 'B') ? Last::Assertion : Last::Atom;
        continue;
      }
      case '[':
        SUPPORT_TRY(translate_class(s, i, out));
        last = Last::Atom;
        continue;
      case '(':
        last = Last::Nothing;
        // std::regex compiles nested groups by recursion.
        if (lookaround_groups.size() >= kMaxNesting) return unsupported("deeper nesting is");
        if (i + 1 < s.size() && s[i + 1] == '?') {
          char kind = i + 2 < s.size() ? s[i + 2] : '\0';
          if (kind == '<') {
            char after = i + 3 < s.size() ? s[i + 3] : '\0';
            if (after == '=' || after == '!') return unsupported("lookbehind assertions are");
            return unsupported("named groups are");
          }
          if (kind != ':' && kind != '=' && kind != '!')
            return unsupported("inline modifier groups are");
          lookaround_groups.push_back(kind != ':');
          // The three characters are copied together; if the '?' were left for the next round, it
          // would be taken for a quantifier with nothing to repeat.
          out.append(s.substr(i, 3));
          i += 3;
          continue;
        }
        lookaround_groups.push_back(false);
        break;
      case ')':
        if (lookaround_groups.empty()) return invalid("unbalanced ')'");
        // A closed group can be repeated as a whole unless it is a lookahead: (ab)+ passes,
        // (?=ab)+ does not.
        last = lookaround_groups.back() ? Last::Assertion : Last::Atom;
        lookaround_groups.pop_back();
        break;
      case '|':
        last = Last::Nothing;
        break;
      case '^':
      case '$':
        last = Last::Assertion;
        break;
      case '*':
      case '+':
        SUPPORT_TRY(quantifier());
        break;
      case '?':
        // In a+? the '+' has set Quantifier, so this '?' is the lazy mark. A further '?' finds
        // Assertion and is refused.
        if (last == Last::Quantifier) {
          last = Last::Assertion;  // the lazy mark; nothing may follow it but an atom
          break;
        }
        SUPPORT_TRY(quantifier());
        break;
      case ']':
        return invalid("lone ']'");
      case '}':
        return invalid("lone '}'");
      case '{': {
        // Only a complete quantifier {n}, {n,} or {n,m} is allowed with the "v" flag.
        std::size_t j = i + 1;
        std::size_t digits = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++digits;
        if (digits > 0 && j < s.size() && s[j] == ',') {
          ++j;
          while (j < s.size() && is_digit(s[j])) ++j;
        }
        // For a{2,5} the scan passes 2, the comma and 5 and rests on '}'. The form {,3} fails
        // because a digit must come first.
        if (digits == 0 || j >= s.size() || s[j] != '}') return invalid("incomplete quantifier");
        SUPPORT_TRY(quantifier());
        out.append(s.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
      default:
        last = Last::Atom;
        break;
    }
    out += c;
    ++i;
  }
  if (!lookaround_groups.empty()) return invalid("unbalanced '('");
  return out;
}

support::Expected<StdRegexProvider::Compiled> StdRegexProvider::compile(std::string_view source,
                                                                        bool ignore_case) {
  auto translated = translate_for_std_regex(source);
  if (!translated) return support::fail(translated.error());
  auto flags = std::regex::ECMAScript;
  if (ignore_case) flags |= std::regex::icase;
  try {
    // Copies of Compiled share this one immutable regex. Its group count is stored alongside so
    // that run_regex can size the captures.
    auto re = std::make_shared<const std::regex>(*translated, flags);
    return Compiled{re, re->mark_count()};
  } catch (const std::regex_error& e) {
    return invalid(e.what());
  } catch (const std::exception& e) {
    return invalid(e.what());
  }
}

namespace {

// The search itself is not anchored; only '^' and '$' in the source tie it to the whole input. A
// match without groups returns an empty list, which differs from nullopt for no match.
std::optional<Captures> run_regex(const StdRegexProvider::Compiled& re, std::string_view input) {
  std::match_results<std::string_view::const_iterator> m;
  try {
    if (!std::regex_search(input.begin(), input.end(), m, *re.re)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;  // complexity or stack limits of the engine: no match
  }
  Captures captures;
  captures.reserve(re.group_count);
  // Group 0, the whole match, is skipped, so captures[0] is group 1. Groups that took no part keep
  // an empty slot to preserve the numbering: (a)|(b) on "b" gives nullopt, then "b".
  for (std::size_t k = 1; k <= re.group_count && k < m.size(); ++k) {
    if (m[k].matched)
      captures.emplace_back(std::string(m[k].first, m[k].second));
    else
      captures.emplace_back(std::nullopt);
  }
  return captures;
}

// Lives in the stack frame of run_regex_on_big_stack. The helper thread borrows the regex and the
// input and leaves its answer in result.
struct HelperJob {
  const StdRegexProvider::Compiled* re;
  std::string_view input;
  std::optional<Captures> result;
};

void* run_helper_job(void* arg) {
  auto* job = static_cast<HelperJob*>(arg);
  job->result = run_regex(*job->re, job->input);
  return nullptr;
}

// Runs the match on a thread whose stack is large enough; no match if none can be started.
std::optional<Captures> run_regex_on_big_stack(const StdRegexProvider::Compiled& re,
                                               std::string_view input) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  HelperJob job{&re, input, std::nullopt};
  pthread_t thread;
  // The thread is created only if the stack size was accepted, so a long match never starts on a
  // default-sized stack.
  bool started = pthread_attr_setstacksize(&attr, StdRegexProvider::kHelperStackBytes) == 0 &&
                 pthread_create(&thread, &attr, run_helper_job, &job) == 0;
  // The attributes matter only while the thread is created, so they can go now, whether or not it
  // started.
  pthread_attr_destroy(&attr);
  if (!started) return std::nullopt;
  // Has to come before returning: the helper writes into job, which is in this frame. Joining also
  // makes its result visible to this thread.
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace

// A default-constructed Compiled holds no regex and matches nothing. Both limits are inclusive:
// 256 bytes run inline, 257 start a helper, 16384 still run and 16385 do not. At about 1 KiB per
// character the longest input needs some 16 MiB of the 64 MiB stack, so raise the limits only
// together.
std::optional<Captures> StdRegexProvider::exec(const Compiled& re, std::string_view input) {
  if (!re.re || input.size() > kMaxInputLength) return std::nullopt;
  if (input.size() <= kInlineInputLength) return run_regex(re, input);
  return run_regex_on_big_stack(re, input);
}

}  // namespace weburl::pattern
