#pragma once
#include <string_view>

namespace calvory::scripts {

// The page script of every panel window (speech bridge, then scope guard), appended unchanged
// to the window's initialization script. It ends without a newline.
std::string_view desktop_bridge_script();

}  // namespace calvory::scripts
