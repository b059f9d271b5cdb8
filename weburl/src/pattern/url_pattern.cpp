// URLPattern: create, match and the processing of init records.
// https://urlpattern.spec.whatwg.org/#urlpattern-class
#include <utility>

#include "pattern/internal.h"
#include "pattern/regex_provider.h"
#include "url_parser.h"
#include "weburl/pattern.h"

namespace weburl {

using namespace pattern;

namespace {

// https://urlpattern.spec.whatwg.org/#component
struct Component {
  // Text regenerated from the parsed parts, not the input as given, so the public getters show the
  // normalized pattern.
  std::string pattern_string;
  // Runs parallel to the captures: the name at index i belongs to the capture at index i.
  std::vector<std::string> group_name_list;
  bool has_regexp_groups = false;
  PartMatcher matcher;                                 // without regexp groups
  // Set exactly when has_regexp_groups is true after a successful compile. Its presence selects
  // the engine in exec and test, so matcher stays default-constructed and unused in that case.
  std::optional<StdRegexProvider::Compiled> compiled;  // with regexp groups

  // Returns nullopt for no match. An engaged result can still hold empty slots, for groups that
  // took no part in the match.
  std::optional<Captures> exec(std::string_view input) const {
    if (compiled) return StdRegexProvider::exec(*compiled, input);
    return matcher.exec(input);
  }
  // Has to agree with exec on whether the input matches. The regex branch runs a full exec and
  // drops the captures, while the part matcher has its own test.
  bool test(std::string_view input) const {
    if (compiled) return StdRegexProvider::exec(*compiled, input).has_value();
    return matcher.test(input);
  }
};

// https://urlpattern.spec.whatwg.org/#compile-a-component
support::Expected<Component> compile_a_component(std::string_view component_name,
                                                 std::string_view input,
                                                 EncodingCallback encoding_callback,
                                                 const Options& options) {
  // Puts the component name and the pattern text in front of the cause, so a failure in one of
  // eight components can be told apart.
  auto error = [&](const std::string& what) {
    return support::fail("invalid " + std::string(component_name) + " pattern \"" +
                         std::string(input) + "\": " + what);
  };
  // The encoding callback is handed to the parser, so the literal text of the pattern is
  // canonicalized here and not when the init record is processed.
  auto part_list = parse_pattern_string(input, options, encoding_callback);
  if (!part_list) return error(part_list.error());
  Component component;
  // One regexp part is enough to send the whole component to the regex engine. "/books/:id" has
  // none and uses the part matcher; "/books/([0-9]+)" has one and is compiled as a regular
  // expression.
  for (const Part& part : *part_list)
    if (part.type == PartType::Regexp) component.has_regexp_groups = true;
  if (component.has_regexp_groups) {
    // The expression for std::regex comes from its own generator, apart from the one used for the
    // name list below. A regexp group that the provider rejects surfaces here as a pattern error.
    auto compiled = StdRegexProvider::compile(
        generate_regular_expression_for_std_regex(*part_list, options), options.ignore_case);
    if (!compiled) return error(compiled.error());
    component.compiled = std::move(*compiled);
  } else {
    component.matcher = PartMatcher::compile(*part_list, options);
  }
  component.pattern_string = generate_pattern_string(*part_list, options);
  // Needed for both engines, since neither supplies names with its captures. It is built from the
  // same part list, which keeps names and captures in the same order.
  component.group_name_list =
      generate_regular_expression_and_name_list(*part_list, options).name_list;
  return component;
}

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_a_special_scheme(const Component& protocol_component) {
  // Runs the compiled protocol pattern instead of comparing text, so "http{s}?" counts as special
  // through "http", and the default "*" counts through "ftp". A pattern such as "data" matches
  // none of the six.
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
    if (protocol_component.exec(scheme)) return true;
  return false;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
  // Guards the reads of input[1] below. A lone "[" is therefore not taken for an IPv6 address.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  // A bracket may also be the first character inside a group, as in "{[::1]}", or be escaped with
  // a backslash, as in the next test.
  if (input[0] == '{' && input[1] == '[') return true;
  if (input[0] == '\\' && input[1] == '[') return true;
  return false;
}

// Selects how init values are treated. Pattern keeps them as pattern syntax to be parsed later;
// Url treats them as plain address parts and canonicalizes them at once.
enum class InitType { Pattern, Url };

// Base URL parts are literal text. When they go into a pattern they must be escaped, or a base
// path "/a*b" would turn its star into a wildcard; escaped, it becomes "/a\*b" and matches just
// that path.
std::string process_a_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escape_pattern_string(input);
}

// Tells whether a pathname stands alone or must be joined to the base path. In a pattern the
// leading slash can be escaped or sit inside a group, so "\/x" and "{/x}?" are absolute too; in a
// plain address they are relative.
bool is_an_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  if (input[0] == '\\' && input[1] == '/') return true;
  if (input[0] == '{' && input[1] == '/') return true;
  return false;
}

using Canonicalizer = support::Expected<std::string> (*)(std::string_view);

// In Pattern mode the value passes through unchecked, because canonicalizing it whole could damage
// its syntax characters. The callbacks given to compile_a_component do that work on the literal
// parts.
support::Expected<std::string> process_for_init(std::string_view value, InitType type,
                                                Canonicalizer canonicalize) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize(value);
}

std::string_view strip_prefix(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return value;
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// The result starts with the members of `defaults` that are set.
support::Expected<Init> process_a_urlpatterninit(const Init& init, InitType type,
                                                 const Init& defaults) {
  // Callers choose the defaults by what they need afterwards: empty optionals let create_from_init
  // spot unset members, while empty strings give inputs_from_init a value for every component.
  Init result = defaults;
  result.base_url.reset();
  std::optional<Url> base_url;
  if (init.base_url) {
    base_url = Url::parse(*init.base_url);
    // The address itself stays out of the message: it may carry credentials.
    if (!base_url) return support::fail("invalid base URL");
    if (!init.protocol) result.protocol = process_a_base_url_string(base_url->scheme(), type);
    // Credentials are inherited for addresses but not for patterns. A pattern built with a base
    // thus leaves them unset, and they later become "*" rather than being tied to the base's own
    // user.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username)
      result.username = process_a_base_url_string(base_url->username(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password)
      result.password = process_a_base_url_string(base_url->password(), type);
    if (!init.protocol && !init.hostname)
      result.hostname = process_a_base_url_string(base_url->hostname(), type);
    // Needs no escaping, as Url::port yields digits or an empty string. An empty string still
    // counts as set, so the pattern then demands an empty port instead of accepting any.
    if (!init.protocol && !init.hostname && !init.port) result.port = base_url->port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = process_a_base_url_string(base_url->pathname(), type);
    // A base without a query gives an empty string, not an unset member; otherwise a pattern would
    // get the wildcard here. The fragment below works the same way.
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = process_a_base_url_string(base_url->query().value_or(""), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash)
      result.hash = process_a_base_url_string(base_url->fragment().value_or(""), type);
  }
  // Carries the message over from an Expected of string to the Expected of Init returned here.
  auto fail_with = [](const support::Expected<std::string>& e) { return support::fail(e.error()); };
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    // Accepts both "https:" and "https". Components are stored and matched without the colon, and
    // Url::scheme leaves it out as well.
    if (!stripped.empty() && stripped.back() == ':') stripped.remove_suffix(1);
    auto v = process_for_init(stripped, type, canonicalize_protocol);
    if (!v) return fail_with(v);
    result.protocol = std::move(*v);
  }
  if (init.username) {
    auto v = process_for_init(*init.username, type, canonicalize_username);
    if (!v) return fail_with(v);
    result.username = std::move(*v);
  }
  if (init.password) {
    auto v = process_for_init(*init.password, type, canonicalize_password);
    if (!v) return fail_with(v);
    result.password = std::move(*v);
  }
  if (init.hostname) {
    auto v = process_for_init(*init.hostname, type, canonicalize_hostname);
    if (!v) return fail_with(v);
    result.hostname = std::move(*v);
  }
  // Read after the protocol step, so it reflects the init's own protocol, else the base's, else
  // the default. The port and pathname steps depend on it, which is why the protocol has to be
  // settled first.
  std::string result_protocol_string = result.protocol.value_or("");
  if (init.port) {
    if (type == InitType::Pattern) {
      result.port = *init.port;
    } else {
      // The port is canonicalized together with the protocol, because whether a number is the
      // default port depends on the scheme.
      auto v = canonicalize_port_for(*init.port, result_protocol_string);
      if (!v) return fail_with(v);
      result.port = std::move(*v);
    }
  }
  if (init.pathname) {
    result.pathname = *init.pathname;
    // An opaque base path, as in "mailto:x", has no directory to resolve against, so the pathname
    // is then kept as given.
    if (base_url && !base_url->has_opaque_path() &&
        !is_an_absolute_pathname(*result.pathname, type)) {
      std::string base_url_path = process_a_base_url_string(base_url->pathname(), type);
      // Keeps the base path through its last slash and appends the relative part: for "/a/b" the
      // index is 2, the first three characters are "/a/", and "c" gives "/a/c". In Pattern mode
      // the base part is already escaped, so the joined text is still a valid pattern.
      std::size_t slash_index = base_url_path.rfind('/');
      if (slash_index != std::string::npos) {
        std::string new_pathname = base_url_path.substr(0, slash_index + 1);
        new_pathname += *result.pathname;
        result.pathname = std::move(new_pathname);
      }
    }
    // Runs after the join, so the combined path is canonicalized as one. Patterns skip it, as
    // create_from_init picks the matching callback once the protocol is compiled.
    if (type != InitType::Pattern) {
      // An empty protocol is handled like a special scheme, so an init without protocol or base
      // gets ordinary path canonicalization.
      auto v = detail::is_special_scheme(result_protocol_string) || result_protocol_string.empty()
                   ? canonicalize_pathname(*result.pathname)
                   : canonicalize_opaque_pathname(*result.pathname);
      if (!v) return fail_with(v);
      result.pathname = std::move(*v);
    }
  }
  if (init.search) {
    // The delimiter is optional in the init, so "?q=1" and "q=1" give the same search. The hash
    // below drops a leading '#' in the same way.
    auto v = process_for_init(strip_prefix(*init.search, '?'), type, canonicalize_search);
    if (!v) return fail_with(v);
    result.search = std::move(*v);
  }
  if (init.hash) {
    auto v = process_for_init(strip_prefix(*init.hash, '#'), type, canonicalize_hash);
    if (!v) return fail_with(v);
    result.hash = std::move(*v);
  }
  return result;
}

// Converts each string that is set and keeps unset ones unset. The difference matters: in a
// pattern an unset member means "*", while an empty string matches only an empty component. The
// initializer is positional and must follow the member order of Init.
Init to_internal(const UrlPatternInit& in) {
  auto usv = [](const std::optional<std::string>& s) -> std::optional<std::string> {
    if (!s) return std::nullopt;
    return to_usv(*s);
  };
  return {usv(in.protocol), usv(in.username), usv(in.password), usv(in.hostname), usv(in.port),
          usv(in.pathname), usv(in.search),   usv(in.hash),     usv(in.base_url)};
}

}  // namespace

namespace {

// The eight compiled patterns of one URLPattern. They are filled in by create_from_init and then
// reachable only through a pointer to const.
struct Components {
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

// https://urlpattern.spec.whatwg.org/#url-pattern-create (from step 4 on)
support::Expected<std::shared_ptr<const Components>> create_from_init(const Init& init,
                                                                      UrlPatternOptions options) {
  // Empty defaults leave missing members unset, so the loop below can tell them from members set
  // to an empty string.
  auto processed = process_a_urlpatterninit(init, InitType::Pattern, Init{});
  if (!processed) return support::fail(processed.error());
  Init& processed_init = *processed;
  // After this loop all eight members hold a value, which the dereferences in the rest of the
  // function rely on.
  for (auto* member : {&processed_init.protocol, &processed_init.username, &processed_init.password,
                       &processed_init.hostname, &processed_init.port, &processed_init.pathname,
                       &processed_init.search, &processed_init.hash})
    if (!*member) *member = "*";
  // A parsed URL reports its scheme's default port as empty, so protocol "https" with port "443"
  // has to become an empty port or it could never match. This compares literal text: with
  // "http{s}?" the scheme is not a plain special one and "443" stays.
  if (detail::is_special_scheme(*processed_init.protocol) &&
      default_port(*processed_init.protocol) ==
          std::optional<std::string_view>(*processed_init.port))
    processed_init.port = "";

  auto impl = std::make_shared<Components>();
  // Assigns the component only on success and turns a failure into a Status, so each call below
  // can be wrapped in SUPPORT_TRY.
  auto compile = [](Component& out, std::string_view name, const std::string& input,
                    EncodingCallback callback, const Options& opts) -> support::Status {
    auto component = compile_a_component(name, input, callback, opts);
    if (!component) return support::fail(component.error());
    out = std::move(*component);
    return {};
  };
  SUPPORT_TRY(compile(impl->protocol, "protocol", *processed_init.protocol, canonicalize_protocol,
                      default_options()));
  SUPPORT_TRY(compile(impl->username, "username", *processed_init.username, canonicalize_username,
                      default_options()));
  SUPPORT_TRY(compile(impl->password, "password", *processed_init.password, canonicalize_password,
                      default_options()));
  // Address literals need their own encoding callback. The choice is made from the first
  // characters of the pattern text, before it is parsed.
  if (hostname_pattern_is_an_ipv6_address(*processed_init.hostname)) {
    SUPPORT_TRY(compile(impl->hostname, "hostname", *processed_init.hostname,
                        canonicalize_ipv6_hostname, hostname_options()));
  } else {
    SUPPORT_TRY(compile(impl->hostname, "hostname", *processed_init.hostname, canonicalize_hostname,
                        hostname_options()));
  }
  SUPPORT_TRY(
      compile(impl->port, "port", *processed_init.port, canonicalize_port, default_options()));
  // Case-insensitive matching reaches only pathname, search and hash. The five components above
  // are compiled with options that do not take ignore_case from the caller.
  Options compile_options = default_options();
  compile_options.ignore_case = options.ignore_case;
  // Runs the protocol pattern, so the protocol must already be compiled. A match selects
  // hierarchical path rules; otherwise the path is treated as opaque text. With no protocol given,
  // "*" leads to the first branch.
  if (protocol_component_matches_a_special_scheme(impl->protocol)) {
    Options path_compile_options = pathname_options();
    path_compile_options.ignore_case = options.ignore_case;
    SUPPORT_TRY(compile(impl->pathname, "pathname", *processed_init.pathname, canonicalize_pathname,
                        path_compile_options));
  } else {
    SUPPORT_TRY(compile(impl->pathname, "pathname", *processed_init.pathname,
                        canonicalize_opaque_pathname, compile_options));
  }
  SUPPORT_TRY(compile(impl->search, "search", *processed_init.search, canonicalize_search,
                      compile_options));
  SUPPORT_TRY(
      compile(impl->hash, "hash", *processed_init.hash, canonicalize_hash, compile_options));
  return std::shared_ptr<const Components>(std::move(impl));
}

// Holds the strings by value, so that match_components can move them into the result.
struct ComponentInputs {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// https://urlpattern.spec.whatwg.org/#create-a-component-match-result
UrlPatternComponentResult create_a_component_match_result(const Component& component,
                                                          std::string input,
                                                          const Captures& exec_result) {
  UrlPatternComponentResult result;
  result.input = std::move(input);
  // Every named group gets an entry, even without a capture. A group that took no part, or an
  // index past the captures, maps to nullopt instead of being left out.
  for (std::size_t index = 0; index < component.group_name_list.size(); ++index)
    result.groups[component.group_name_list[index]] =
        index < exec_result.size() ? exec_result[index] : std::nullopt;
  return result;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match (from step 14 on)
std::optional<UrlPatternResult> match_components(const Components& p, ComponentInputs in) {
  // Components are tried in order and the first mismatch ends the match, so no result is built for
  // a failed one. The captures are kept in locals until all eight have matched.
  auto protocol = p.protocol.exec(in.protocol);
  if (!protocol) return std::nullopt;
  auto username = p.username.exec(in.username);
  if (!username) return std::nullopt;
  auto password = p.password.exec(in.password);
  if (!password) return std::nullopt;
  auto hostname = p.hostname.exec(in.hostname);
  if (!hostname) return std::nullopt;
  auto port = p.port.exec(in.port);
  if (!port) return std::nullopt;
  auto pathname = p.pathname.exec(in.pathname);
  if (!pathname) return std::nullopt;
  auto search = p.search.exec(in.search);
  if (!search) return std::nullopt;
  auto hash = p.hash.exec(in.hash);
  if (!hash) return std::nullopt;
  UrlPatternResult result;
  // Each input string is moved only now, after its exec has read it.
  result.protocol = create_a_component_match_result(p.protocol, std::move(in.protocol), *protocol);
  result.username = create_a_component_match_result(p.username, std::move(in.username), *username);
  result.password = create_a_component_match_result(p.password, std::move(in.password), *password);
  result.hostname = create_a_component_match_result(p.hostname, std::move(in.hostname), *hostname);
  result.port = create_a_component_match_result(p.port, std::move(in.port), *port);
  result.pathname = create_a_component_match_result(p.pathname, std::move(in.pathname), *pathname);
  result.search = create_a_component_match_result(p.search, std::move(in.search), *search);
  result.hash = create_a_component_match_result(p.hash, std::move(in.hash), *hash);
  return result;
}

}  // namespace

// Holds the shared compiled components. A default-constructed UrlPattern has no Impl, so the
// public methods check impl_ before using it.
struct UrlPattern::Impl {
  std::shared_ptr<const Components> components;
};

support::Expected<UrlPattern> UrlPattern::create(std::string_view input, std::string_view base_url,
                                                 UrlPatternOptions options) {
  const std::string text = to_usv(input);
  auto init = parse_constructor_string(text);
  if (!init) return support::fail("invalid pattern \"" + text + "\": " + init.error());
  // A string pattern such as "/books/:id" names no protocol, so it needs a base to inherit one
  // from. The init overload has no such rule and lets a missing protocol become "*".
  if (base_url.empty() && !init->protocol)
    return support::fail("invalid pattern \"" + text + "\": a relative pattern needs a base URL");
  // An empty base means no base, so it is left unset; setting it would make the later base URL
  // parse run on an empty string and fail.
  if (!base_url.empty()) init->base_url = to_usv(base_url);
  auto impl = create_from_init(*init, options);
  if (!impl) return support::fail(impl.error());
  UrlPattern pattern;
  pattern.impl_ = std::make_shared<const Impl>(Impl{std::move(*impl)});
  return pattern;
}

support::Expected<UrlPattern> UrlPattern::create(const UrlPatternInit& init,
                                                 UrlPatternOptions options) {
  // A missing base or protocol is accepted here; members still unset after processing match
  // anything.
  auto impl = create_from_init(to_internal(init), options);
  if (!impl) return support::fail(impl.error());
  UrlPattern pattern;
  pattern.impl_ = std::make_shared<const Impl>(Impl{std::move(*impl)});
  return pattern;
}

namespace {

// The component strings of a parsed address (match steps 13.x), or nothing when the address
// or its base does not parse.
std::optional<ComponentInputs> inputs_from_address(std::string_view input,
                                                   std::string_view base_url) {
  // Declared outside the block because the parse of the input takes a pointer to it.
  std::optional<Url> base;
  if (!base_url.empty()) {
    base = Url::parse(to_usv(base_url));
    // A base that does not parse means no match, even when the input is absolute and would not
    // need it.
    if (!base) return std::nullopt;
  }
  auto url = Url::parse(to_usv(input), base ? &*base : nullptr);
  if (!url) return std::nullopt;
  // Uses scheme(), without the colon, and gives the query and fragment without '?' and '#', the
  // form in which patterns are compiled. An absent query and an empty one both become an empty
  // string and match alike.
  return ComponentInputs{std::string(url->scheme()),
                         url->username(),
                         url->password(),
                         url->hostname(),
                         url->port(),
                         url->pathname(),
                         url->query().value_or(""),
                         url->fragment().value_or("")};
}

// The component strings of an init record (match steps 12.x).
std::optional<ComponentInputs> inputs_from_init(const UrlPatternInit& input) {
  // These defaults ensure that all eight members are set on return, which the dereferences below
  // require. The last slot is the base URL and stays unset.
  Init empty_strings{"", "", "", "", "", "", "", "", std::nullopt};
  auto apply_result = process_a_urlpatterninit(to_internal(input), InitType::Url, empty_strings);
  // A value that cannot be canonicalized makes the input a non-match instead of an error.
  if (!apply_result) return std::nullopt;
  Init& r = *apply_result;
  return ComponentInputs{std::move(*r.protocol), std::move(*r.username), std::move(*r.password),
                         std::move(*r.hostname), std::move(*r.port),     std::move(*r.pathname),
                         std::move(*r.search),   std::move(*r.hash)};
}

// Gives the same verdict as match_components without building a result; a change to how one
// matches has to be made in the other too.
bool test_components(const Components& p, const ComponentInputs& in) {
  return p.protocol.test(in.protocol) && p.username.test(in.username) &&
         p.password.test(in.password) && p.hostname.test(in.hostname) && p.port.test(in.port) &&
         p.pathname.test(in.pathname) && p.search.test(in.search) && p.hash.test(in.hash);
}

}  // namespace

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::string_view base_url) const {
  // A default-constructed pattern matches nothing.
  if (!impl_) return std::nullopt;
  auto in = inputs_from_address(input, base_url);
  if (!in) return std::nullopt;
  return match_components(*impl_->components, std::move(*in));
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  if (!impl_) return std::nullopt;
  auto in = inputs_from_init(input);
  if (!in) return std::nullopt;
  return match_components(*impl_->components, std::move(*in));
}

bool UrlPattern::test(std::string_view input, std::string_view base_url) const {
  if (!impl_) return false;
  auto in = inputs_from_address(input, base_url);
  return in && test_components(*impl_->components, *in);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  if (!impl_) return false;
  auto in = inputs_from_init(input);
  return in && test_components(*impl_->components, *in);
}

namespace {
// The getters return references, so a pattern without an Impl needs an object with static lifetime
// to refer to; a temporary would dangle.
const std::string& empty_string() {
  static const std::string empty;
  return empty;
}
}  // namespace

// The reference points into the shared components and is valid only while they are alive. The
// other seven getters follow the same scheme.
const std::string& UrlPattern::protocol() const {
  return impl_ ? impl_->components->protocol.pattern_string : empty_string();
}
const std::string& UrlPattern::username() const {
  return impl_ ? impl_->components->username.pattern_string : empty_string();
}
const std::string& UrlPattern::password() const {
  return impl_ ? impl_->components->password.pattern_string : empty_string();
}
const std::string& UrlPattern::hostname() const {
  return impl_ ? impl_->components->hostname.pattern_string : empty_string();
}
const std::string& UrlPattern::port() const {
  return impl_ ? impl_->components->port.pattern_string : empty_string();
}
const std::string& UrlPattern::pathname() const {
  return impl_ ? impl_->components->pathname.pattern_string : empty_string();
}
const std::string& UrlPattern::search() const {
  return impl_ ? impl_->components->search.pattern_string : empty_string();
}
const std::string& UrlPattern::hash() const {
  return impl_ ? impl_->components->hash.pattern_string : empty_string();
}
bool UrlPattern::has_regexp_groups() const {
  if (!impl_) return false;
  // Walks pointers so that no Component is copied. One component with a regexp group is enough for
  // true.
  for (const Component* c :
       {&impl_->components->protocol, &impl_->components->username, &impl_->components->password,
        &impl_->components->hostname, &impl_->components->port, &impl_->components->pathname,
        &impl_->components->search, &impl_->components->hash})
    if (c->has_regexp_groups) return true;
  return false;
}

}  // namespace weburl
