#pragma once
// The setup step: the update slot, the start-up sign-in and the window `main`.
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"
#include "main/environment.h"

namespace calvory {

struct SetupCapture {
  std::string title;
  const std::string& start_address;  // lives as long as the process
};

fw::Status setup_main_window(SetupCapture capture, fw::App& app);

// The page's boot language from LC_ALL, LC_MESSAGES and LANG: empty or exactly two bytes.
std::string boot_language(const EnvReader& env = process_env);

// The initialization script of the window `main`.
std::string main_init_script(std::string_view start_address, std::string_view boot_language,
                             std::string_view bridge_script);

// The host the permission handler trusts: the start address's host, when it has one.
std::optional<std::string> permission_host(std::string_view start_address);

// The attributes of the window `main`, opening `window_address`; fails with
// "invalid start address" when an external address does not parse.
fw::Expected<fw::WindowAttributes> main_window_attributes(std::string title,
                                                          std::string_view window_address,
                                                          std::string init_script);

}  // namespace calvory
