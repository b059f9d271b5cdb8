#pragma once
// WHATWG URL Standard: URL records, the basic URL parser, serialisation and origins.
// https://url.spec.whatwg.org/
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weburl {

// https://url.spec.whatwg.org/#concept-basic-url-parser (states usable as state override)
enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

class Url {
 public:
  Url() = default;  // an empty URL record (scheme "", no host, empty path)

  // The API URL parser: nullopt on failure. Never throws. Input is UTF-8; bytes that are not
  // UTF-8 read as U+FFFD, as a browser's string conversion would make them.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  // The basic URL parser run on this record with a state override (used by setters and
  // URLPattern canonicalisation). False on failure; the record may then be partly changed
  // only where the standard says so. The Query and Fragment states append to the current
  // query or fragment, so set it to "" first (set_search and set_hash do).
  bool parse_with_state_override(std::string_view input, ParserState state_override);

  // The URL interface's getters, exactly as the standard's API answers.
  std::string href() const;  // serialisation with fragment
  std::string href_without_fragment() const;
  std::string origin() const;    // serialised origin; "null" when opaque
  std::string protocol() const;  // scheme + ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // host[:port]
  std::string hostname() const;  // serialised host, "" when null
  std::string port() const;      // "" when null
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment

  // The URL interface's setters. set_username and set_password are the record operations
  // "set the username/password" (https://url.spec.whatwg.org/#set-the-username): they do not
  // check cannot_have_username_password_port(), which the interface setters do first.
  void set_username(std::string_view value);  // https://url.spec.whatwg.org/#set-the-username
  void set_password(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);
  // The remaining interface setters; each leaves the URL unchanged where the standard does.
  void set_protocol(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  bool cannot_have_username_password_port() const;

  // The record, for C++ callers.
  std::string_view scheme() const;
  bool has_host() const;  // host is not null
  std::optional<std::uint16_t> port_number() const;
  bool has_opaque_path() const;
  std::optional<std::string> query() const;  // without "?"
  std::optional<std::string> fragment() const;
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.buffer_ == b.buffer_; }

 private:
  // One serialised buffer (the href) plus component offsets into it:
  //   scheme [0, scheme_end_) ":" then, with a host, "//" username [scheme_end_ + 3,
  //   username_end_) [":" password] ["@"] host [host_start_, host_end_) [":" port] up to
  //   port_end_; without a host all four sit at scheme_end_ + 1. Path [path_start_,
  //   query_start_) (after a "/." guard when needed), "?" query up to fragment_start_, "#"
  //   fragment to the end.
  std::string buffer_ = ":";
  std::uint32_t scheme_end_ = 0, username_end_ = 1, host_start_ = 1, host_end_ = 1, port_end_ = 1,
                path_start_ = 1, query_start_ = 1, fragment_start_ = 1;
  std::optional<std::uint16_t> port_;
  bool has_host_ = false, opaque_path_ = false, has_query_ = false, has_fragment_ = false;
  // "username:password" when the record has credentials but no host (only reachable through
  // set_username/set_password); the serialisation leaves them out.
  std::string detached_credentials_;
  friend class UrlParser;
};

// https://url.spec.whatwg.org/#concept-urlencoded
std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view input);
std::string form_urlencoded_serialize(const std::vector<std::pair<std::string, std::string>>& list);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (be_strict false); nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace weburl
