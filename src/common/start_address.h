#pragma once
// The two process-wide panel addresses. Both are made once and never change, so every thread
// may hold a plain reference to them.
#include <span>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace calvory {

// "https://" + the platform's app host + "/app/calvory?standalone=1&sv=1.0.0.2".
const std::string& builtin_start_address();

// Why an address is not on the host of a base address: the base does not parse, the address
// does not parse, or it is not https on that host.
enum class HostAddressFault { kBadBase, kBadAddress, kForeign };

// `url` serialised, when it is an https address whose host is byte-equal to the host of `base`.
support::Expected<std::string, HostAddressFault> address_on_host_of(std::string_view url,
                                                                    std::string_view base);

// The start address rule over the whole argument list (program name first): the first
// argument after the program name when it is an absolute https address whose host is the
// built-in one, byte for byte as given; otherwise the built-in address.
std::string choose_start_address(std::span<const std::string> args, std::string_view builtin);

// Fixes the process's start address; only the first call has an effect.
void set_start_address(std::string address);
// The start address fixed by set_start_address, or the built-in one before that.
const std::string& start_address();

}  // namespace calvory
