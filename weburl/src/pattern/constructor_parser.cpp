// Splitting a constructor string ("https://*.example.com/:id") into components.
// https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#include <utility>

#include "pattern/internal.h"
#include "pattern/regex_provider.h"

namespace weburl::pattern {
namespace {

// Cuts a constructor string into component strings with a state machine over its leniently
// tokenized form. parse_constructor_string runs the loop and picks transitions, while the struct
// holds the cursor, the start of the current component and the partly filled result. change_state
// stores the component that just ended and steps over its delimiter. rewind_and_set_state stores
// nothing and has the same tokens read again under another state, since a delimiter can show late
// what the text before it was. Stored values are raw slices of the input; only the protocol is
// compiled here, to learn whether it can match a special scheme.
enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

struct ConstructorStringParser {
  std::string_view input;
  std::vector<Token> token_list;
  Init result;
  // A token index, not a byte offset; make_a_component_string converts it through Token::index.
  std::size_t component_start = 0;
  std::size_t token_index = 0;
  // The loop resets this to 1 on each pass. Functions that place token_index themselves set it to
  // 0, so that the token they land on is not skipped.
  std::size_t token_increment = 1;
  std::size_t group_depth = 0;
  // While this is nonzero a ':' belongs to the hostname, as in "[::1]", and does not start the
  // port.
  int hostname_ipv6_bracket_depth = 0;
  bool protocol_matches_a_special_scheme_flag = false;
  State state = State::Init;

  // Init, Authority and Done have no string of their own and give nullptr. change_state rules them
  // out before dereferencing, so a new state needs either a case here or an exclusion there.
  std::optional<std::string>* member(State s) {
    switch (s) {
      case State::Protocol:
        return &result.protocol;
      case State::Username:
        return &result.username;
      case State::Password:
        return &result.password;
      case State::Hostname:
        return &result.hostname;
      case State::Port:
        return &result.port;
      case State::Pathname:
        return &result.pathname;
      case State::Search:
        return &result.search;
      case State::Hash:
        return &result.hash;
      default:
        return nullptr;
    }
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, std::size_t skip) {
    // Has to happen before token_index moves, because the component ends at the current token. A
    // component with no text is stored as "", which differs from one left absent.
    if (state != State::Init && state != State::Authority && state != State::Done)
      *member(state) = make_a_component_string();
    if (state != State::Init && new_state != State::Done) {
      bool before_host = state == State::Protocol || state == State::Authority ||
                         state == State::Username || state == State::Password;
      bool before_path = before_host || state == State::Hostname || state == State::Port;
      if (before_host &&
          (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
           new_state == State::Hash) &&
          !result.hostname)
        result.hostname = "";
      if (before_path && (new_state == State::Search || new_state == State::Hash) &&
          !result.pathname)
        result.pathname = protocol_matches_a_special_scheme_flag ? "/" : "";
      if ((before_path || state == State::Pathname) && new_state == State::Hash && !result.search)
        result.search = "";
    }
    state = new_state;
    // Counts delimiter tokens to drop: 1 for ":", 3 for "://", and 0 when the token is part of the
    // next component, as the "/" of a pathname is.
    token_index += skip;
    component_start = token_index;
    token_increment = 0;
  }
  void rewind() {
    token_index = component_start;
    token_increment = 0;
  }
  // component_start stays where it was, so the new state covers the same text from its beginning.
  void rewind_and_set_state(State s) {
    rewind();
    state = s;
  }
  // Lookahead may run past the list, as next_is_authority_slashes does near the end. It then sees
  // the end token, whose type matches no delimiter test.
  const Token& get_a_safe_token(std::size_t index) const {
    if (index < token_list.size()) return token_list[index];
    return token_list.back();  // the "end" token
  }
  // The type test keeps pattern syntax from acting as a URL delimiter: a "?" that is an
  // OtherModifier token fails here, while an escaped one passes.
  bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = get_a_safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_a_protocol_suffix() const { return is_a_non_special_pattern_char(token_index, ":"); }
  bool next_is_authority_slashes() const {
    return is_a_non_special_pattern_char(token_index + 1, "/") &&
           is_a_non_special_pattern_char(token_index + 2, "/");
  }
  bool is_an_identity_terminator() const { return is_a_non_special_pattern_char(token_index, "@"); }
  bool is_a_password_prefix() const { return is_a_non_special_pattern_char(token_index, ":"); }
  bool is_a_port_prefix() const { return is_a_non_special_pattern_char(token_index, ":"); }
  bool is_a_pathname_start() const { return is_a_non_special_pattern_char(token_index, "/"); }
  // A "?" can start the search or modify the group before it. In "a?b" it follows a Char token and
  // starts the search; in ":id?" it follows a Name token and stays a modifier.
  bool is_a_search_prefix() const {
    if (is_a_non_special_pattern_char(token_index, "?")) return true;
    if (token_list[token_index].value != "?") return false;
    if (token_index == 0) return true;
    const Token& previous_token = get_a_safe_token(token_index - 1);
    return !(previous_token.type == TokenType::Name || previous_token.type == TokenType::Regexp ||
             previous_token.type == TokenType::Close || previous_token.type == TokenType::Asterisk);
  }
  bool is_a_hash_prefix() const { return is_a_non_special_pattern_char(token_index, "#"); }
  bool is_a_group_open() const { return token_list[token_index].type == TokenType::Open; }
  bool is_a_group_close() const { return token_list[token_index].type == TokenType::Close; }
  bool is_an_ipv6_open() const { return is_a_non_special_pattern_char(token_index, "["); }
  bool is_an_ipv6_close() const { return is_a_non_special_pattern_char(token_index, "]"); }

  std::string make_a_component_string() const {
    const Token& token = token_list[token_index];
    std::size_t component_start_input_index = get_a_safe_token(component_start).index;
    std::size_t end_index = token.index;
    // The offsets are unsigned, so a smaller end would wrap to a huge length and substr would run
    // to the end of the input.
    if (end_index < component_start_input_index) return {};
    return std::string(
        input.substr(component_start_input_index, end_index - component_start_input_index));
  }

  // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
  support::Status compute_protocol_matches_a_special_scheme_flag() {
    // Relies on being called with the cursor on the protocol's ":" and before change_state moves
    // component_start.
    std::string protocol_string = make_a_component_string();
    auto parts = parse_pattern_string(protocol_string, default_options(), canonicalize_protocol);
    if (!parts) return support::fail("invalid protocol pattern: " + parts.error());
    bool has_regexp = false;
    for (const Part& part : *parts) has_regexp |= part.type == PartType::Regexp;
    // Exactly one of these two gets set: PartMatcher cannot run Regexp parts, so their presence
    // selects the regex engine.
    std::optional<PartMatcher> matcher;
    std::optional<StdRegexProvider::Compiled> re;
    if (has_regexp) {
      auto compiled = StdRegexProvider::compile(
          generate_regular_expression_for_std_regex(*parts, default_options()), false);
      if (!compiled) return support::fail("invalid protocol pattern: " + compiled.error());
      re = std::move(*compiled);
    } else {
      matcher = PartMatcher::compile(*parts, default_options());
    }
    // One matching scheme is enough, so "http{s}?" and even "*" count as special.
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      if (re ? StdRegexProvider::exec(*re, scheme).has_value() : matcher->test(scheme)) {
        protocol_matches_a_special_scheme_flag = true;
        break;
      }
    }
    return {};
  }
};

}  // namespace

// The view is needed only during the call, as the returned Init owns its strings. Fails if
// tokenizing fails or the protocol is not a valid pattern.
support::Expected<Init> parse_constructor_string(std::string_view input) {
  ConstructorStringParser parser;
  parser.input = input;
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return support::fail(tokens.error());
  parser.token_list = std::move(*tokens);
  while (parser.token_index < parser.token_list.size()) {
    parser.token_increment = 1;
    if (parser.token_list[parser.token_index].type == TokenType::End) {
      if (parser.state == State::Init) {
        // No protocol terminator: a relative pattern starting at the pathname, search or hash.
        parser.rewind();
        // After the rewind the cursor is on the first token, so "?q" becomes a search and "foo" a
        // pathname. Leaving Init fills no defaults, so the hostname stays absent.
        if (parser.is_a_hash_prefix()) {
          parser.change_state(State::Hash, 1);
        } else if (parser.is_a_search_prefix()) {
          parser.change_state(State::Search, 1);
        } else {
          parser.change_state(State::Pathname, 0);
        }
        parser.token_index += parser.token_increment;
        continue;
      }
      // The input ended with no "@", "/", "?" or "#" after the slashes, so it is all host and
      // port. The second reading as Hostname finds the port: "example.com:80" splits into
      // "example.com" and "80".
      if (parser.state == State::Authority) {
        parser.rewind_and_set_state(State::Hostname);
        parser.token_index += parser.token_increment;
        continue;
      }
      parser.change_state(State::Done, 0);
      break;
    }
    if (parser.is_a_group_open()) {
      ++parser.group_depth;
      parser.token_index += parser.token_increment;
      continue;
    }
    // Tokens inside braces are passed over, so a delimiter there does not split. Decrementing only
    // when the depth is above zero keeps a stray "}" from wrapping the unsigned counter.
    if (parser.group_depth > 0) {
      if (parser.is_a_group_close()) {
        --parser.group_depth;
      } else {
        parser.token_index += parser.token_increment;
        continue;
      }
    }
    switch (parser.state) {
      case State::Init:
        // Goes back to the first token; the Protocol state then reaches this same ":" again and
        // stores the text before it.
        if (parser.is_a_protocol_suffix()) parser.rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (parser.is_a_protocol_suffix()) {
          // Has to precede change_state: the flag helps choose the next state and later decides
          // the default pathname.
          SUPPORT_TRY(parser.compute_protocol_matches_a_special_scheme_flag());
          State next_state = State::Pathname;
          std::size_t skip = 1;
          if (parser.next_is_authority_slashes()) {
            next_state = State::Authority;
            skip = 3;
          } else if (parser.protocol_matches_a_special_scheme_flag) {
            next_state = State::Authority;
          }
          parser.change_state(next_state, skip);
        }
        break;
      case State::Authority:
        // Scans ahead to see whether credentials exist. With "@" first, the text is read again as
        // Username; otherwise it is read again as Hostname, because a port may be inside it.
        if (parser.is_an_identity_terminator()) {
          parser.rewind_and_set_state(State::Username);
        } else if (parser.is_a_pathname_start() || parser.is_a_search_prefix() ||
                   parser.is_a_hash_prefix()) {
          parser.rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (parser.is_a_password_prefix()) {
          parser.change_state(State::Password, 1);
        } else if (parser.is_an_identity_terminator()) {
          parser.change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (parser.is_an_identity_terminator()) parser.change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        if (parser.is_an_ipv6_open()) {
          ++parser.hostname_ipv6_bracket_depth;
        } else if (parser.is_an_ipv6_close()) {
          --parser.hostname_ipv6_bracket_depth;
        } else if (parser.is_a_port_prefix() && parser.hostname_ipv6_bracket_depth == 0) {
          parser.change_state(State::Port, 1);
        } else if (parser.is_a_pathname_start()) {
          parser.change_state(State::Pathname, 0);
        } else if (parser.is_a_search_prefix()) {
          parser.change_state(State::Search, 1);
        } else if (parser.is_a_hash_prefix()) {
          parser.change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (parser.is_a_pathname_start()) {
          parser.change_state(State::Pathname, 0);
        } else if (parser.is_a_search_prefix()) {
          parser.change_state(State::Search, 1);
        } else if (parser.is_a_hash_prefix()) {
          parser.change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (parser.is_a_search_prefix()) {
          parser.change_state(State::Search, 1);
        } else if (parser.is_a_hash_prefix()) {
          parser.change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (parser.is_a_hash_prefix()) parser.change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    parser.token_index += parser.token_increment;
  }
  if (parser.result.hostname && !parser.result.port) parser.result.port = "";
  return std::move(parser.result);
}

}  // namespace weburl::pattern
