#pragma once
// The URL record in component form, as the state machine builds it, and the friend that moves
// records in and out of Url's single buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

namespace detail {
// Default port of a special scheme, 0 for "file", -1 when the scheme is not special.
int special_scheme_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);
}  // namespace detail

struct UrlRecord {
  std::string scheme, username, password;
  bool has_host = false;
  std::string host;  // serialised
  std::optional<std::uint16_t> port;
  // A list path is kept serialised: every segment preceded by "/". An opaque path as is.
  std::string path;
  bool opaque_path = false;
  bool has_query = false, has_fragment = false;
  std::string query, fragment;

  void clear();
  // Scratch records live per thread; one huge input should not pin its memory for good.
  void release_large_buffers();
  bool is_special() const;
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

class UrlParser {
 public:
  // The basic URL parser. With state_override, url is modified in place.
  static bool basic_parse(std::string_view input, const Url* base, UrlRecord& url,
                          std::optional<ParserState> state_override);
  static void to_record(const Url& in, UrlRecord& out);
  // The common absolute http(s)/ws(s)/ftp URL that needs no change but lower-casing, written
  // straight into out. False (out untouched) for anything else, which takes the state machine.
  static bool try_fast_parse(std::string_view input, Url& out);
  // The state machine alone, without the fast path (the fuzzer compares the two).
  static bool parse_general(std::string_view input, const Url* base, Url& out);

 private:
  struct BaseView;
  static BaseView view_of(const Url& in);

 public:
  static void from_record(const UrlRecord& in, Url& out);
};

}  // namespace weburl
