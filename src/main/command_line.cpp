#include "main/app_main.h"

namespace calvory {

CommandLineAction command_line_action(std::span<const std::string> args) {
  bool state = false, signout = false;
  for (const std::string& arg : args) {
    state = state || arg == "--vebro-signin-state";
    signout = signout || arg == "--vebro-signout";
  }
  if (state) return CommandLineAction::SigninState;
  if (signout) return CommandLineAction::Signout;
  return CommandLineAction::None;
}

}  // namespace calvory
