#pragma once
// The URL record in component form, as the state machine builds it, and the friend that moves
// records in and out of Url's single buffer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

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

 private:
  struct BaseView;
  static BaseView view_of(const Url& in);

 public:
  static void from_record(const UrlRecord& in, Url& out);
};

}  // namespace weburl
