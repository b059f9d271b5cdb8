// Arbitrary bytes must parse without a crash, the fast path must build what the state machine
// builds, and every serialisation must be a fixed point: parsing an href again gives the same
// href. Disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url_parser.h"
#include "weburl/url.h"

namespace {

[[noreturn]] void disagree(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

bool same_record(const weburl::Url& a, const weburl::Url& b) {
  return a.href() == b.href() && a.protocol() == b.protocol() && a.username() == b.username() &&
         a.password() == b.password() && a.host() == b.host() && a.hostname() == b.hostname() &&
         a.port_number() == b.port_number() && a.pathname() == b.pathname() &&
         a.query() == b.query() && a.fragment() == b.fragment() && a.has_host() == b.has_host() &&
         a.has_opaque_path() == b.has_opaque_path() && a.origin() == b.origin();
}

void check_fixed_point(const weburl::Url& url) {
  const std::string href = url.href();
  auto again = weburl::Url::parse(href);
  if (!again) disagree("href does not parse again", href, "");
  if (again->href() != href) disagree("href changes when parsed again", href, again->href());
  if (again->origin() != url.origin()) disagree("origin changes", url.origin(), again->origin());
  const std::string rebuilt = url.protocol() + (url.has_host() ? "//" : "") + url.username();
  if (href.compare(0, rebuilt.size(), rebuilt) != 0) disagree("components disagree", href, rebuilt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // A NUL splits the input into a base and a relative part.
  std::size_t nul = input.find('\0');
  if (nul != std::string_view::npos) {
    auto base = weburl::Url::parse(input.substr(0, nul));
    if (base) {
      check_fixed_point(*base);
      auto url = weburl::Url::parse(input.substr(nul + 1), &*base);
      if (url) check_fixed_point(*url);
    }
  }

  auto url = weburl::Url::parse(input);
  // The fast path and the state machine must build the same record.
  weburl::Url general;
  const bool general_ok = weburl::UrlParser::parse_general(input, nullptr, general);
  if (general_ok != url.has_value())
    disagree("fast path and state machine disagree on failure", std::string(input), "");
  if (url && !same_record(general, *url))
    disagree("fast path and state machine disagree", url->href(), general.href());
  if (url) {
    check_fixed_point(*url);
    // Setters must not break the record; their result is a URL again.
    weburl::Url copy = *url;
    copy.set_search(input.substr(0, 16));
    copy.set_hash(input.substr(0, 16));
    copy.set_pathname(input.substr(0, 16));
    copy.set_hostname(input.substr(0, 16));
    copy.set_port(input.substr(0, 6));
    (void)copy.href();
    (void)copy.origin();
  }

  auto list = weburl::form_urlencoded_parse(input);
  auto serialized = weburl::form_urlencoded_serialize(list);
  if (weburl::form_urlencoded_parse(serialized) != list)
    disagree("form-urlencoded does not round-trip", std::string(input), serialized);

  if (auto ascii = weburl::domain_to_ascii(input)) {
    auto twice = weburl::domain_to_ascii(*ascii);
    if (!twice || *twice != *ascii)
      disagree("domain to ASCII is not idempotent", *ascii, twice.value_or(""));
  }
  return 0;
}
