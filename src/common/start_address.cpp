#include "common/start_address.h"

#include <optional>

#include "calvory/platform_settings.h"
#include "common/no_destroy.h"
#include "common/text.h"
#include "weburl/url.h"

namespace calvory {

namespace {

// The first caller decides the value: set_start_address with its address, a reader with the
// built-in one.
const std::string& start_holder(std::string* first) {
  static const NoDestroy<std::string> value(first ? std::move(*first)
                                                  : std::string(builtin_start_address()));
  return value.get();
}

}  // namespace

const std::string& builtin_start_address() {
  static const NoDestroy<std::string> address(std::string("https://") +
                                              std::string(platform::kAppHost) +
                                              "/app/calvory?standalone=1&sv=1.0.0.2");
  return address.get();
}

support::Expected<std::string, HostAddressFault> address_on_host_of(std::string_view url,
                                                                    std::string_view base) {
  const auto parsed_base = weburl::Url::parse(base);
  if (!parsed_base) return support::Unexpected{HostAddressFault::kBadBase};
  const auto parsed = weburl::Url::parse(url);
  if (!parsed) return support::Unexpected{HostAddressFault::kBadAddress};
  if (parsed->scheme() != "https" || !parsed->has_host() || !parsed_base->has_host() ||
      parsed->hostname() != parsed_base->hostname())
    return support::Unexpected{HostAddressFault::kForeign};
  return parsed->href();
}

std::string choose_start_address(std::span<const std::string> args, std::string_view builtin) {
  if (args.size() < 2) return std::string(builtin);
  const std::string& candidate = args[1];
  if (!is_valid_utf8(candidate)) return std::string(builtin);
  if (!address_on_host_of(candidate, builtin)) return std::string(builtin);
  return candidate;
}

void set_start_address(std::string address) {
  (void)start_holder(&address);
}

const std::string& start_address() {
  return start_holder(nullptr);
}

}  // namespace calvory
