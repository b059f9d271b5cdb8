// Stand-ins until the shared sign-in lands: signed out, never shared, nothing to watch.
#include "main/signin_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "common/text.h"

namespace calvory {

[[gnu::weak]] void print_signin_state() {
  std::fputs("shared sign-in: signed out\n", stdout);
  std::exit(0);
}

[[gnu::weak]] void run_signout_action() {
  std::fputs("shared sign-in: signed out (no record)\n", stdout);
  std::exit(0);
}

[[gnu::weak]] bool shared_signin_enabled() {
  const char* value = std::getenv("VEBRO_SHARED_SIGNIN");
  if (!value || !is_valid_utf8(value)) return true;
  return trim_white_space(value) != "0";
}

[[gnu::weak]] std::optional<std::string> start_shared_signin(const std::string&) {
  return std::nullopt;
}

[[gnu::weak]] void signin_focus_handler(const fw::WindowEvent&, const fw::Window&,
                                        const std::string&) {}

[[gnu::weak]] void signin_watch_loop(fw::Window, std::string) {}

}  // namespace calvory
