#pragma once
// Building blocks of URL patterns, in the order the standard defines them.
// https://urlpattern.spec.whatwg.org/
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"

namespace weburl::pattern {

// ---- Unicode helpers (pattern strings are UTF-8; indexes are byte offsets) ----

// Input strings are USVStrings: ill-formed UTF-8 becomes U+FFFD.
std::string to_usv(std::string_view input);
// Decodes the code point at `index` (which must be < input.size()); sets `length` to its bytes.
char32_t decode_at(std::string_view input, std::size_t index, std::size_t& length);
// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, bool first);

// ---- Tokens ----

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar,
};

struct Token {
  TokenType type = TokenType::InvalidChar;
  std::size_t index = 0;  // byte offset of the token's first code point
  std::string value;
};

enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
support::Expected<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// ---- Parts ----

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name, prefix, suffix;
};

// https://urlpattern.spec.whatwg.org/#options
struct Options {
  std::string delimiter_code_point;  // empty or one ASCII code point
  std::string prefix_code_point;     // empty or one ASCII code point
  bool ignore_case = false;
};

inline Options default_options() {
  return {"", "", false};
}
inline Options hostname_options() {
  return {".", "", false};
}
inline Options pathname_options() {
  return {"/", "/", false};
}

// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = support::Expected<std::string> (*)(std::string_view);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
support::Expected<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                          const Options& options,
                                                          EncodingCallback encoding_callback);

inline constexpr std::string_view kFullWildcardRegexpValue = ".*";
std::string generate_segment_wildcard_regexp(const Options& options);
std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);

struct RegexAndNames {
  std::string regular_expression;
  std::vector<std::string> name_list;
};
// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
RegexAndNames generate_regular_expression_and_name_list(const std::vector<Part>& parts,
                                                        const Options& options);
// The same expression, written for an engine without ECMAScript's rule that an optional
// group may not match the empty string: "(.*)?" becomes the equivalent "(.+)?".
std::string generate_regular_expression_for_std_regex(const std::vector<Part>& parts,
                                                      const Options& options);
// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// ---- Canonicalisation (the encoding callbacks) ----

support::Expected<std::string> canonicalize_protocol(std::string_view value);
support::Expected<std::string> canonicalize_username(std::string_view value);
support::Expected<std::string> canonicalize_password(std::string_view value);
support::Expected<std::string> canonicalize_hostname(std::string_view value);
support::Expected<std::string> canonicalize_ipv6_hostname(std::string_view value);
support::Expected<std::string> canonicalize_port(std::string_view value);
support::Expected<std::string> canonicalize_port_for(std::string_view value,
                                                     std::string_view protocol);
support::Expected<std::string> canonicalize_pathname(std::string_view value);
support::Expected<std::string> canonicalize_opaque_pathname(std::string_view value);
support::Expected<std::string> canonicalize_search(std::string_view value);
support::Expected<std::string> canonicalize_hash(std::string_view value);

std::optional<std::string_view> default_port(std::string_view scheme);

// ---- Constructor strings ----

// A URLPatternInit as a record whose members may be absent.
struct Init {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash,
      base_url;
};

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
support::Expected<Init> parse_constructor_string(std::string_view input);

// ---- Matching ----

// Capture groups 1..n of one match; nullopt = the group did not take part.
using Captures = std::vector<std::optional<std::string>>;

// Matches a part list without a regular expression engine: a backtracking program with
// an explicit stack and a visited set, so long inputs neither exhaust the stack nor take
// more than (program size x input length) steps. Gives the same groups as the regular
// expression the standard generates, for part lists without "regexp" parts.
class PartMatcher {
 public:
  static PartMatcher compile(const std::vector<Part>& parts, const Options& options);
  std::optional<Captures> exec(std::string_view input) const { return run(input, true); }
  bool test(std::string_view input) const { return run(input, false).has_value(); }

  enum class Op : std::uint8_t {
    Char,
    AnyButNewline,
    AnyByte,
    AnyExcept,
    Split,
    Jump,
    Save,
    Match
  };
  struct Instruction {
    Op op;
    char c = 0;           // Char, AnyExcept
    std::uint32_t x = 0;  // Split (preferred), Jump; Save slot
    std::uint32_t y = 0;  // Split (alternative)
    std::uint32_t split_index = 0;
  };

 private:
  std::vector<Instruction> program_;
  std::uint32_t split_count_ = 0;
  std::size_t group_count_ = 0;
  bool ignore_case_ = false;
  // Shortcuts for the commonest components: plain text, and a lone "*".
  enum class Shape : std::uint8_t { General, Literal, FullWildcard } shape_ = Shape::General;
  std::string literal_;

  std::optional<Captures> run(std::string_view input, bool want_captures) const;
  friend class ProgramBuilder;
};

}  // namespace weburl::pattern
