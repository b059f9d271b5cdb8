#pragma once
// The shell's page commands and the handler that dispatches them.
#include <span>
#include <string_view>

#include "framework/app.h"

namespace calvory {

// One page command: reads its own arguments from the invocation and settles its promise.
using CommandFn = void (*)(fw::Invocation&);

struct CommandEntry {
  std::string_view name;
  bool async;  // spawned on the async runtime instead of run on the main thread
  CommandFn run;
};

// The commands the shell serves, each exactly once.
std::span<const CommandEntry> command_table();
// The entry named exactly `name` (bytes, case-sensitive), or nothing.
const CommandEntry* find_command(std::string_view name);

// The framework's command handler: true when a command took the call.
bool invoke_handler(fw::Invocation& invocation);

// Gate, ready and second instance.
void cmd_vebro_gate_open(fw::Invocation& invocation);
void cmd_vebro_gate_show(fw::Invocation& invocation);
void cmd_vebro_app_ready(fw::Invocation& invocation);
void cmd_vebro_open_app_window(fw::Invocation& invocation);

// The bodies, for callers and tests that already hold their arguments.
fw::Status vebro_gate_open(const fw::Window& window);
fw::Status vebro_app_ready(const fw::Window& window);
fw::Status vebro_open_app_window(std::string_view url);
// The second instance's one argument for `url`, or the command's error text.
fw::Expected<std::string> second_instance_address(std::string_view url);

}  // namespace calvory
