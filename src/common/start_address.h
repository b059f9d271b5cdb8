#pragma once
// The two process-wide panel addresses. Both are made once and never change, so every thread
// may hold a plain reference to them.
#include <span>
#include <string>
#include <string_view>

namespace calvory {

// "https://" + the platform's app host + "/app/calvory?standalone=1&sv=1.0.0.2".
const std::string& builtin_start_address();

// The start address rule over the whole argument list (program name first): the first
// argument after the program name when it is an absolute https address whose host is the
// built-in one, byte for byte as given; otherwise the built-in address.
std::string choose_start_address(std::span<const std::string> args, std::string_view builtin);

// Fixes the process's start address; only the first call has an effect.
void set_start_address(std::string address);
// The start address fixed by set_start_address, or the built-in one before that.
const std::string& start_address();

}  // namespace calvory
