// Pattern strings to part lists and back, and part lists to regular expressions.
// https://urlpattern.spec.whatwg.org/#pattern-strings
#include <utility>

#include "pattern/internal.h"

namespace weburl::pattern {
namespace {

// https://urlpattern.spec.whatwg.org/#pattern-parser
struct PatternParser {
  // Must not change once parsing starts, because the consume functions hand out pointers into it.
  std::vector<Token> token_list;
  EncodingCallback encoding_callback = nullptr;
  // Doubles as the default expression for a bare name and as the text add_a_part compares explicit
  // expressions against.
  std::string segment_wildcard_regexp;
  std::vector<Part> part_list;
  // Literal text collects here across tokens, so that the encoding callback gets a whole run at
  // once and not single characters.
  std::string pending_fixed_value;
  std::size_t index = 0;
  // Source of the names "0", "1" and so on, given to groups without a name of their own.
  std::size_t next_numeric_name = 0;

  // On a mismatch it returns nullptr and leaves index alone, so callers can try one type after
  // another. index must be inside the list; the end token ensures that until it is consumed
  // itself.
  const Token* try_to_consume_token(TokenType type) {
    const Token& next_token = token_list[index];
    if (next_token.type != type) return nullptr;
    ++index;
    return &next_token;
  }
  // An asterisk has its own token type because it can be a wildcard or a modifier. Only its
  // position tells, so this is called just after a group or a closing brace.
  const Token* try_to_consume_modifier_token() {
    if (const Token* token = try_to_consume_token(TokenType::OtherModifier)) return token;
    return try_to_consume_token(TokenType::Asterisk);
  }
  // After a name an asterisk is left for the modifier step: ":id*" repeats the name and adds no
  // wildcard.
  const Token* try_to_consume_regexp_or_wildcard_token(const Token* name_token) {
    const Token* token = try_to_consume_token(TokenType::Regexp);
    if (!name_token && !token) token = try_to_consume_token(TokenType::Asterisk);
    return token;
  }
  support::Status consume_required_token(TokenType type) {
    if (try_to_consume_token(type)) return {};
    const Token& found = token_list[index];
    if (type == TokenType::Close)
      return support::fail("missing '}' before position " + std::to_string(found.index));
    return support::fail("unexpected '" + found.value + "' at position " +
                         std::to_string(found.index));
  }
  // Joins plain and escaped characters and stops, without consuming it, at the first token of
  // another type. The result may be empty.
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_to_consume_token(TokenType::Char);
      if (!token) token = try_to_consume_token(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }
  support::Status maybe_add_part_from_the_pending_fixed_value() {
    // Does nothing without pending text, so callers can flush freely. Flushing before a new part
    // is added keeps the list in pattern order.
    if (pending_fixed_value.empty()) return {};
    auto encoded_value = encoding_callback(pending_fixed_value);
    if (!encoded_value) return support::fail(encoded_value.error());
    // Without this the next flush would add the same text again.
    pending_fixed_value.clear();
    part_list.push_back(
        {PartType::FixedText, std::move(*encoded_value), Modifier::None, {}, {}, {}});
    return {};
  }
  bool is_a_duplicate_name(const std::string& name) const {
    for (const Part& part : part_list)
      if (part.name == name) return true;
    return false;
  }

  // https://urlpattern.spec.whatwg.org/#add-a-part
  support::Status add_a_part(std::string prefix, const Token* name_token,
                             const Token* regexp_or_wildcard_token, std::string suffix,
                             const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token) {
      if (modifier_token->value == "?")
        modifier = Modifier::Optional;
      else if (modifier_token->value == "*")
        modifier = Modifier::ZeroOrMore;
      else if (modifier_token->value == "+")
        modifier = Modifier::OneOrMore;
    }
    if (!name_token && !regexp_or_wildcard_token && modifier == Modifier::None) {
      pending_fixed_value += prefix;  // a "{foo}" grouping joins the surrounding text
      return {};
    }
    SUPPORT_TRY(maybe_add_part_from_the_pending_fixed_value());
    if (!name_token && !regexp_or_wildcard_token) {
      // An empty "{}" with a modifier adds no part at all.
      if (prefix.empty()) return {};
      auto encoded_value = encoding_callback(prefix);
      if (!encoded_value) return support::fail(encoded_value.error());
      part_list.push_back({PartType::FixedText, std::move(*encoded_value), modifier, {}, {}, {}});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard_token)
      regexp_value = segment_wildcard_regexp;
    else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
      regexp_value = kFullWildcardRegexpValue;
    else
      regexp_value = regexp_or_wildcard_token->value;
    PartType type = PartType::Regexp;
    // An equivalent "(regexp)" is treated exactly like the name or asterisk it spells out.
    if (regexp_value == segment_wildcard_regexp) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexpValue) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else if (regexp_or_wildcard_token) {
      name = std::to_string(next_numeric_name++);
    }
    // Checked before the part is added, or it would find itself. ":a/:a" fails here.
    if (is_a_duplicate_name(name)) return support::fail("duplicate group name '" + name + "'");
    auto encoded_prefix = encoding_callback(prefix);
    if (!encoded_prefix) return support::fail(encoded_prefix.error());
    auto encoded_suffix = encoding_callback(suffix);
    if (!encoded_suffix) return support::fail(encoded_suffix.error());
    // Part is filled by position, and the last three members are all strings: name, prefix,
    // suffix. A swap would still compile.
    part_list.push_back({type, std::move(regexp_value), modifier, std::move(name),
                         std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }
};

}  // namespace

// Puts a backslash before characters with a meaning in regular expressions, so "a.b" becomes
// "a\.b". Going by bytes is fine for UTF-8, as the escaped characters are all ASCII.
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

// Escapes what has a meaning in pattern strings, a different set from the one for regular
// expressions. Without it the text "a:b" would be read back as "a" followed by a name.
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

// "/" gives "[^\/]+?". An empty delimiter gives "[^]+?", where ECMAScript reads "[^]" as any
// character.
std::string generate_segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter_code_point) + "]+?";
}

support::Expected<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                          const Options& options,
                                                          EncodingCallback encoding_callback) {
  // Each round of the loop below takes one group, one literal character, one brace group or the
  // end token, or else fails. It therefore advances every time, and consuming the end token is
  // what finishes it.
  PatternParser parser;
  parser.encoding_callback = encoding_callback;
  parser.segment_wildcard_regexp = generate_segment_wildcard_regexp(options);
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return support::fail(tokens.error());
  parser.token_list = std::move(*tokens);
  while (parser.index < parser.token_list.size()) {
    // The character is taken before it is known whether a group follows, because it may turn out
    // to be that group's prefix.
    const Token* char_token = parser.try_to_consume_token(TokenType::Char);
    const Token* name_token = parser.try_to_consume_token(TokenType::Name);
    const Token* regexp_or_wildcard_token =
        parser.try_to_consume_regexp_or_wildcard_token(name_token);
    if (name_token || regexp_or_wildcard_token) {
      std::string prefix = char_token ? char_token->value : std::string();
      // Only the prefix code point joins the group. With pathname options "/:id" makes "/" the
      // prefix, but in "-:id" the "-" goes back to the fixed text. With an empty prefix code
      // point, every such character does.
      if (!prefix.empty() && prefix != options.prefix_code_point) {
        parser.pending_fixed_value += prefix;
        prefix.clear();
      }
      SUPPORT_TRY(parser.maybe_add_part_from_the_pending_fixed_value());
      const Token* modifier_token = parser.try_to_consume_modifier_token();
      SUPPORT_TRY(parser.add_a_part(std::move(prefix), name_token, regexp_or_wildcard_token, {},
                                    modifier_token));
      continue;
    }
    const Token* fixed_token = char_token;
    if (!fixed_token) fixed_token = parser.try_to_consume_token(TokenType::EscapedChar);
    if (fixed_token) {
      parser.pending_fixed_value += fixed_token->value;
      continue;
    }
    // Inside braces any text can be prefix or suffix: "{v:major.x}?" has prefix "v", name "major"
    // and suffix ".x". The order of these calls is the grammar, so a nested "{" fails at the check
    // for the closing brace.
    if (parser.try_to_consume_token(TokenType::Open)) {
      std::string prefix = parser.consume_text();
      name_token = parser.try_to_consume_token(TokenType::Name);
      regexp_or_wildcard_token = parser.try_to_consume_regexp_or_wildcard_token(name_token);
      std::string suffix = parser.consume_text();
      SUPPORT_TRY(parser.consume_required_token(TokenType::Close));
      const Token* modifier_token = parser.try_to_consume_modifier_token();
      SUPPORT_TRY(parser.add_a_part(std::move(prefix), name_token, regexp_or_wildcard_token,
                                    std::move(suffix), modifier_token));
      continue;
    }
    // Nothing else fitted, so this must be the end. Trailing literal text is added first; a stray
    // token such as "}" is then reported with its position.
    SUPPORT_TRY(parser.maybe_add_part_from_the_pending_fixed_value());
    SUPPORT_TRY(parser.consume_required_token(TokenType::End));
  }
  // A member of a local variable is not moved implicitly on return, so without std::move the list
  // would be copied.
  return std::move(parser.part_list);
}

namespace {

// None gives an empty string, which lets callers append the result without testing the modifier.
std::string_view modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

char32_t first_code_point(std::string_view s) {
  std::size_t length;
  // decode_at needs an index inside the input, so empty text is answered with 0 here.
  return s.empty() ? 0 : decode_at(s, 0, length);
}

}  // namespace

RegexAndNames generate_regular_expression_and_name_list(const std::vector<Part>& parts,
                                                        const Options& options) {
  std::string result = "^";
  std::vector<std::string> name_list;
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        // The wrapper makes the modifier apply to the whole text instead of its last character,
        // and it does not capture, so group numbers stay unchanged.
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    // One name is added for each capturing group written below, in the same order, so the first
    // group belongs to name_list[0].
    name_list.push_back(part.name);
    std::string regexp_value = part.value;
    if (part.type == PartType::SegmentWildcard)
      regexp_value = generate_segment_wildcard_regexp(options);
    else if (part.type == PartType::FullWildcard)
      regexp_value = kFullWildcardRegexpValue;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
        result += "(" + regexp_value + ")";
        result += modifier_string(part.modifier);
      } else {
        // The capture goes around the repetition. In "(...)*" it would keep only the last round,
        // not the whole run.
        result += "((?:" + regexp_value + ")";
        result += modifier_string(part.modifier);
        result += ")";
      }
      continue;
    }
    std::string prefix = escape_regexp_string(part.prefix);
    std::string suffix = escape_regexp_string(part.suffix);
    if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
      // With pathname options "/:id?" becomes "(?:\/([^\/]+?))?": the prefix is optional together
      // with the group, but is not captured.
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
      result += modifier_string(part.modifier);
      continue;
    }
    // With pathname options "/:p+" becomes "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))". For "/a/b" the
    // group holds "a/b", with the inner separator and without the first one.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
              "(?:" + regexp_value + "))*)" + suffix + ")";
    // Zero repetitions drop prefix and suffix too, so the whole expression becomes optional.
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return {std::move(result), std::move(name_list)};
}

std::string generate_regular_expression_for_std_regex(const std::vector<Part>& parts,
                                                      const Options& options) {
  std::vector<Part> rewritten = parts;
  for (Part& part : rewritten) {
    // A nonempty prefix or suffix means an iteration always consumes something, so only the bare
    // form needs the rewrite.
    if (part.type == PartType::FullWildcard && part.modifier == Modifier::Optional &&
        part.prefix.empty() && part.suffix.empty()) {
      // The type has to change along with the value, because for a FullWildcard the generator
      // ignores value and writes ".*".
      part.type = PartType::Regexp;
      part.value = ".+";
    }
  }
  return generate_regular_expression_and_name_list(rewritten, options).regular_expression;
}

// Writes parts so that parsing the result under the same options gives equivalent parts. Braces
// are added where the plain form would be read differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous_part = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next_part = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += "{" + escape_pattern_string(part.value) + "}";
      result += modifier_string(part.modifier);
      continue;
    }
    // Names that start with a digit were assigned by the parser and are not written; parsing
    // numbers such groups again.
    bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
    // The syntax has no way to write a suffix outside braces, nor a prefix other than the prefix
    // code point.
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);
    // Text after a bare name could be read as more of it: ":id" then "x" would become ":idx", so
    // "{:id}x" is written. An unnamed group that follows could likewise be taken as the name's own
    // expression or modifier.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == Modifier::None && next_part && next_part->prefix.empty() &&
        next_part->suffix.empty()) {
      if (next_part->type == PartType::FixedText) {
        needs_grouping = is_valid_name_code_point(first_code_point(next_part->value), false);
      } else {
        needs_grouping = !next_part->name.empty() && is_ascii_digit(next_part->name[0]);
      }
    }
    // After fixed text ending in "/", a plain ":id" would take that slash as its prefix. "/{:id}"
    // keeps the two apart.
    if (!needs_grouping && part.prefix.empty() && previous_part &&
        previous_part->type == PartType::FixedText && !previous_part->value.empty() &&
        !options.prefix_code_point.empty() &&
        previous_part->value.back() == options.prefix_code_point[0])
      needs_grouping = true;
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + generate_segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // "*" is used only where it cannot be taken for a modifier. After "{:a}" it would repeat
      // that group, so "(.*)" is written there.
      if (!custom_name &&
          (!previous_part || previous_part->type == PartType::FixedText ||
           previous_part->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcardRegexpValue;
        result += ")";
      }
    }
    // Inside braces the name would run on into the suffix: name "id" with suffix "x" needs
    // "{:id\x}", since "{:idx}" is another name.
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false))
      result += '\\';
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    // Comes after the closing brace, so that it covers prefix and suffix as well as the group.
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace weburl::pattern
