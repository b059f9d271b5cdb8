#pragma once
// Reading the environment through a replaceable function, so the rules over it can be tested
// without touching the process's environment.
#include <functional>
#include <optional>
#include <string>

namespace calvory {

// The value of a variable, or nothing when it is unset.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_env(const char* name);

// The value as text: nothing when unset or not valid UTF-8.
std::optional<std::string> env_text(const EnvReader& env, const char* name);

}  // namespace calvory
