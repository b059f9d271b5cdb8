#pragma once
// The command-line actions --vebro-signin-state and --vebro-signout. They act whatever
// VEBRO_SHARED_SIGNIN says.
#include <string>

#include "vebro/signin/context.h"

namespace calvory::signin {

struct ActionOutput {
  int exit_code = 0;
  bool to_stderr = false;
  std::string line;  // with its line feed
};

// "shared sign-in: signed in" or "... signed out"; exit code 0.
ActionOutput signin_state_output(const vebro::signin::SigninContext& context);
// Signs out everywhere: "shared sign-in: signed out (record removed|no record)" (0), or
// "shared sign-in: sign-out failed (busy|no-vault)" on standard error (2).
ActionOutput signout_output(vebro::signin::SigninContext& context);

// Each prints its one line and ends the process with its exit code.
[[noreturn]] void print_signin_state();
[[noreturn]] void run_signout_action();

}  // namespace calvory::signin
