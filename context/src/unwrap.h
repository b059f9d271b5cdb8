#pragma once
// A constant of the context that does not parse or compile is a build fault. Every such fault
// stops the start with the same report, placed where the main body makes the context.
#include <string_view>

namespace calvory::context::detail {

[[noreturn]] void unwrap_failed(std::string_view error);

}  // namespace calvory::context::detail
