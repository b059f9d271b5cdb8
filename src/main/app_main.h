#pragma once
// The application's main body and the start-up rules it applies.
#include <span>
#include <string>

namespace calvory {

enum class CommandLineAction { None, SigninState, Signout };

// A sign-in action named anywhere in the argument list (program name included), by whole,
// byte-equal entries; the state query wins over the sign-out.
CommandLineAction command_line_action(std::span<const std::string> args);

// Sets `name` to "1" only when it is absent; a failure of the system call is fatal.
void set_env_flag_if_absent(const char* name);
// Sets `name` to "1", replacing any value; a failure is fatal.
void set_env_flag(const char* name);

// Runs the command-line action or the windowed application; does not return.
[[noreturn]] void app_main(int argc, char** argv);

}  // namespace calvory
