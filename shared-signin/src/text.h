#pragma once
// Text helpers shared by the library's readers.
#include <string_view>

namespace vebro::signin::detail {

bool is_valid_utf8(std::string_view text);
// Removes Unicode White_Space from both ends; `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vebro::signin::detail
