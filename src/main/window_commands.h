#pragma once
// Page commands on windows: control of the calling window, and further platform windows.
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

namespace calvory {

struct WindowSize {
  double width;
  double height;
};

// min(upper, max(lower, value)) in double precision; fractions are kept.
double clamp_size(double value, double lower, double upper);

// "size" of vebro_window_ctl: 1280 x 800 by default, within 320..7680 x 240..4320.
WindowSize window_ctl_size(std::optional<double> width, std::optional<double> height);
// A new window of vebro_open_window: 1280 x 800 by default, within 480..7680 x 360..4320.
WindowSize open_window_size(std::optional<double> width, std::optional<double> height);

// The label of a window opened by a page: only A-Z a-z 0-9 _ -, at most 48 of them, and
// "vebro-game" when nothing is left.
std::string window_label(std::optional<std::string_view> label);

// The title of a window opened without one: the platform's name in Persian script.
inline constexpr std::string_view kDefaultWindowTitle = "\u0648\u0628\u0631\u0648";

// The initialization script of a further window: the panel address, then the page script.
std::string open_window_init_script(std::string_view panel_address, std::string_view bridge_script);

// The serialised address a further window opens, or the command's error text: only https
// on the built-in start address's host (any port and path).
fw::Expected<std::string> open_window_address(std::string_view url);

// The attributes of a further window at an address already checked.
fw::WindowAttributes open_window_attributes(std::string address, WindowSize size, std::string label,
                                            std::optional<std::string> title);

fw::Status vebro_window_ctl(const fw::Window& window, std::string_view op,
                            std::optional<double> width, std::optional<double> height);

fw::Status vebro_open_window(const fw::App& app, std::string_view url, std::optional<double> width,
                             std::optional<double> height, std::optional<std::string> label,
                             std::optional<std::string> title);

// The command table's entries: read the arguments, run the body, settle the promise.
void cmd_vebro_window_ctl(fw::Invocation& invocation);
void cmd_vebro_open_window(fw::Invocation& invocation);

}  // namespace calvory
