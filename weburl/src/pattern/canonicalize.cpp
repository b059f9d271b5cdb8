// The encoding callbacks: each fixed piece of a pattern is written the way the URL parser
// would write it. https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks

#include "encoding.h"
#include "pattern/internal.h"
#include "weburl/url.h"

namespace weburl::pattern {
namespace {

constexpr std::string_view kDummyInput = "https://dummy.invalid/";

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
Url create_dummy_url() {
  auto url = Url::parse(kDummyInput);
  return url ? *url : Url();
}

support::Unexpected<std::string> invalid(std::string_view component, std::string_view value) {
  return support::fail("invalid " + std::string(component) + " \"" + std::string(value) + "\"");
}

bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::optional<std::string_view> default_port(std::string_view scheme) {
  if (scheme == "ftp") return "21";
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return std::nullopt;
}

support::Expected<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parse_result = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!parse_result) return invalid("protocol", value);
  return std::string(parse_result->scheme());
}

support::Expected<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy_url = create_dummy_url();
  dummy_url.set_username(value);
  return dummy_url.username();
}

support::Expected<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy_url = create_dummy_url();
  dummy_url.set_password(value);
  return dummy_url.password();
}

support::Expected<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy_url = create_dummy_url();
  if (!dummy_url.parse_with_state_override(value, ParserState::Hostname))
    return invalid("hostname", value);
  return dummy_url.hostname();
}

support::Expected<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return result;
}

support::Expected<std::string> canonicalize_port(std::string_view value) {
  return canonicalize_port_for(value, {});
}

support::Expected<std::string> canonicalize_port_for(std::string_view port_value,
                                                     std::string_view protocol_value) {
  if (port_value.empty()) return std::string();
  // The scheme only decides which port is the default one (then written as none); any
  // scheme without a default behaves like the empty one.
  std::optional<Url> dummy_url;
  if (default_port(protocol_value))
    dummy_url = Url::parse(std::string(protocol_value) + "://dummy.invalid/");
  if (!dummy_url) dummy_url = Url::parse("a://dummy.invalid/");
  if (!dummy_url || !dummy_url->parse_with_state_override(port_value, ParserState::Port))
    return invalid("port", port_value);
  return dummy_url->port();
}

support::Expected<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  bool leading_slash = value[0] == '/';
  std::string modified_value = leading_slash ? "" : "/-";
  modified_value += value;
  // The path state with a state override keeps "?" and "#" in the path (percent-encoded)
  // and does not trim; parsing a whole dummy address gives the same path once those are
  // encoded up front (all of them are in the path percent-encode set).
  std::string address = "https://dummy.invalid";
  for (char c : modified_value) {
    auto byte = static_cast<unsigned char>(c);
    if (is_tab_or_newline(c)) continue;
    if (byte <= 0x20 || c == '?' || c == '#')
      detail::append_percent_encoded_byte(address, byte);
    else
      address += c;
  }
  auto dummy_url = Url::parse(address);
  if (!dummy_url) return invalid("pathname", value);
  std::string result = dummy_url->pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

support::Expected<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // The opaque path state on an empty path: the path ends at "?" or "#"; a space before
  // either is written "%20"; everything else goes through the C0 control percent-encode set.
  std::string input;
  for (char c : value)
    if (!is_tab_or_newline(c)) input += c;
  std::string result;
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '?' || c == '#') break;
    if (c == ' ') {
      bool before_delimiter = i + 1 < input.size() && (input[i + 1] == '?' || input[i + 1] == '#');
      result += before_delimiter ? "%20" : " ";
    } else {
      detail::append_encoded(result, static_cast<unsigned char>(c), detail::kC0Control);
    }
  }
  return result;
}

support::Expected<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy_url = create_dummy_url();
  // The setter drops one leading "?" before it parses in the query state.
  dummy_url.set_search("?" + std::string(value));
  return dummy_url.query().value_or(std::string());
}

support::Expected<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy_url = create_dummy_url();
  dummy_url.set_hash("#" + std::string(value));
  return dummy_url.fragment().value_or(std::string());
}

}  // namespace weburl::pattern
