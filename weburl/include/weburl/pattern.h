#pragma once
// WHATWG URL Pattern Standard. https://urlpattern.spec.whatwg.org/
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "weburl/url.h"

namespace weburl {

struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search,
      hash, base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  // From a constructor string with an optional base URL (empty = none).
  static support::Expected<UrlPattern> create(std::string_view input, std::string_view base_url = {},
                                              UrlPatternOptions options = {});
  static support::Expected<UrlPattern> create(const UrlPatternInit& init,
                                              UrlPatternOptions options = {});

  bool test(std::string_view input, std::string_view base_url = {}) const;
  bool test(const UrlPatternInit& input) const;
  std::optional<UrlPatternResult> exec(std::string_view input, std::string_view base_url = {}) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace weburl
