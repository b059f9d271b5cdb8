#pragma once
// WHATWG URL Pattern Standard. https://urlpattern.spec.whatwg.org/
//
// Errors are values: create() fails with a message; exec()/test() answer "no match" for
// addresses that do not parse. A pattern is immutable and may be matched from any thread.
//
// Matching: components without "(regexp)" groups are matched directly against their part list
// (linear in the input, any length). Components with such groups run on std::regex (ECMAScript
// grammar, on UTF-8 bytes), which refuses at construction what it cannot do (lookbehind, named
// groups, \p{...}, escapes of non-ASCII characters, class set operations, \q{...}, inline
// modifiers) and does not match component strings longer than 16384 bytes. Component strings
// are ASCII once parsed or canonicalised, so matching by bytes gives the standard's results.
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
