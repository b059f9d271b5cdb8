// The shell's command names. A command file adds its line here; a name is listed only once
// its body exists, so the framework answers "Command {} not found" for the others.
#include <array>

#include "main/commands.h"
#include "main/speech.h"
#include "main/update.h"
#include "main/window_commands.h"
#include "signin/commands.h"

namespace calvory {

namespace {

constexpr std::array kCommands = {
    CommandEntry{"vebro_gate_open", false, cmd_vebro_gate_open},
    CommandEntry{"vebro_gate_show", false, cmd_vebro_gate_show},
    CommandEntry{"vebro_app_ready", false, cmd_vebro_app_ready},
    CommandEntry{"vebro_open_app_window", false, cmd_vebro_open_app_window},
    CommandEntry{"vebro_window_ctl", true, cmd_vebro_window_ctl},
    CommandEntry{"vebro_open_window", true, cmd_vebro_open_window},
    CommandEntry{"tts_available", false, cmd_tts_available},
    CommandEntry{"tts_speak", false, cmd_tts_speak},
    CommandEntry{"tts_stop", false, cmd_tts_stop},
    CommandEntry{"vebro_update_begin", false, cmd_vebro_update_begin},
    CommandEntry{"vebro_update_chunk", false, cmd_vebro_update_chunk},
    CommandEntry{"vebro_update_install", false, cmd_vebro_update_install},
    CommandEntry{"vebro_signin_mint", true, signin::cmd_vebro_signin_mint},
    CommandEntry{"vebro_signin_share", true, signin::cmd_vebro_signin_share},
    CommandEntry{"vebro_signin_state", false, signin::cmd_vebro_signin_state},
    CommandEntry{"vebro_signin_forget", true, signin::cmd_vebro_signin_forget},
    CommandEntry{"vebro_signin_forget_here", true, signin::cmd_vebro_signin_forget_here},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace calvory
