#pragma once
#include <optional>
#include <string_view>

#include "framework/app.h"

namespace calvory {

// The caller is the application's own panel page: the window `main` showing an https page
// on the built-in start address's host. Every failure answers false.
bool is_own_page(const fw::Window& window);

// The same rule over a label and the page's current address (absent when it could not be read).
bool is_own_page_address(std::string_view label, std::optional<std::string_view> current_url);

}  // namespace calvory
