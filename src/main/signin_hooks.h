#pragma once
// Where the shell hands over to the shared sign-in: the command-line actions, the start-up
// sign-in and the signed-out-elsewhere watcher.
#include <optional>
#include <string>

#include "framework/app.h"

namespace calvory {

// Command-line actions; each prints its one line and ends the process with its exit code.
[[noreturn]] void print_signin_state();
[[noreturn]] void run_signout_action();

// VEBRO_SHARED_SIGNIN trimmed to "0" turns the shared sign-in off; read afresh at every call.
bool shared_signin_enabled();

// The ticket hand-off address when the shared sign-in could be used, otherwise nothing.
std::optional<std::string> start_shared_signin(const std::string& start_address);

// The focus listener of the window `main`.
void signin_focus_handler(const fw::WindowEvent& event, const fw::Window& main_window,
                          const std::string& start_address);
// The body of the watcher thread; returns once the window is gone.
void signin_watch_loop(fw::Window main_window, std::string start_address);

}  // namespace calvory
