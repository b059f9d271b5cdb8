// The shell's hand-overs to the shared sign-in.
#include "main/signin_hooks.h"

#include "signin/command_line.h"
#include "signin/startup.h"
#include "signin/watcher.h"
#include "vebro/signin/codes.h"

namespace calvory {

void print_signin_state() {
  signin::print_signin_state();
}

void run_signout_action() {
  signin::run_signout_action();
}

bool shared_signin_enabled() {
  return vebro::signin::shared_signin_enabled();
}

std::optional<std::string> start_shared_signin(const std::string& start_address) {
  return signin::start_shared_signin(start_address);
}

void signin_focus_handler(const fw::WindowEvent& event, const fw::Window& main_window,
                          const std::string& start_address) {
  signin::signin_focus_handler(event, main_window, start_address);
}

void signin_watch_loop(fw::Window main_window, std::string start_address) {
  signin::signin_watch_loop(std::move(main_window), std::move(start_address));
}

}  // namespace calvory
