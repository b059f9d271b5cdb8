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
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host,
  Hostname, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

class Url {
 public:
  Url() = default;  // an empty URL record (scheme "", no host, empty path)

  // The API URL parser: nullopt on failure. Never throws.
  static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

  // The basic URL parser run on this record with a state override (used by setters and
  // URLPattern canonicalisation). False on failure; the record may then be partly changed
  // only where the standard says so.
  bool parse_with_state_override(std::string_view input, ParserState state_override);

  // The URL interface's getters, exactly as the standard's API answers.
  std::string href() const;             // serialisation with fragment
  std::string href_without_fragment() const;
  std::string origin() const;           // serialised origin; "null" when opaque
  std::string protocol() const;         // scheme + ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;             // host[:port]
  std::string hostname() const;         // serialised host, "" when null
  std::string port() const;             // "" when null
  std::string pathname() const;
  std::string search() const;           // "" or "?" + query
  std::string hash() const;             // "" or "#" + fragment

  // The URL interface's setters.
  void set_username(std::string_view value);  // https://url.spec.whatwg.org/#set-the-username
  void set_password(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  // The record, for C++ callers.
  std::string_view scheme() const;
  bool has_host() const;                     // host is not null
  std::optional<std::uint16_t> port_number() const;
  bool has_opaque_path() const;
  std::optional<std::string> query() const;  // without "?"
  std::optional<std::string> fragment() const;
  bool is_special() const;

 private:
  // One serialised buffer plus component offsets (see url.cpp).
  std::string buffer_;
  std::uint32_t scheme_end_ = 0, username_end_ = 0, host_start_ = 0, host_end_ = 0,
                port_end_ = 0, path_start_ = 0, query_start_ = 0, fragment_start_ = 0;
  std::optional<std::uint16_t> port_;
  bool has_host_ = false, opaque_path_ = false, has_query_ = false, has_fragment_ = false;
  friend class UrlParser;
};

// https://url.spec.whatwg.org/#concept-urlencoded
std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view input);
std::string form_urlencoded_serialize(const std::vector<std::pair<std::string, std::string>>& list);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (be_strict false); nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace weburl
