#pragma once
// The small process helper the shell's commands start their programs with: no shell, the
// arguments travel as they are.
#include <string>
#include <vector>

#include "framework/app.h"

namespace calvory {

enum class ChildOutput {
  kInherit,  // stdout and stderr shared with us
  kDiscard,  // stdout and stderr to /dev/null
};

// Starts argv[0] (searched on PATH when `search_path`, else taken as a path) with stdin
// inherited; the error is the operating system's text. The child is reaped in the background.
fw::Status start_program(const std::vector<std::string>& argv, ChildOutput output,
                         bool search_path = true);
// Starts argv[0] from PATH and waits for it: its exit status (a wait status's exit code, or
// -1 when it did not exit normally), or the operating system's text when it could not start.
fw::Expected<int> run_program(const std::vector<std::string>& argv, ChildOutput output);

}  // namespace calvory
