// The shell's command names. A command file adds its line here; a name is listed only once
// its body exists, so the framework answers "Command {} not found" for the others.
#include <array>

#include "main/commands.h"

namespace calvory {

namespace {

constexpr std::array kCommands = {
    CommandEntry{"vebro_gate_open", false, cmd_vebro_gate_open},
    CommandEntry{"vebro_gate_show", false, cmd_vebro_gate_show},
    CommandEntry{"vebro_app_ready", false, cmd_vebro_app_ready},
    CommandEntry{"vebro_open_app_window", false, cmd_vebro_open_app_window},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace calvory
