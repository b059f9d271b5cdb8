#include "signin/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "support/unique_fd.h"
#include "vebro/signin/device.h"
#include "vebro/signin/record.h"
#include "vebro/signin/signout.h"

namespace calvory::signin {

namespace vs = vebro::signin;

namespace {

[[noreturn]] void finish(const ActionOutput& output) {
  std::fflush(nullptr);
  (void)support::write_all(output.to_stderr ? 2 : 1, output.line);
  std::exit(output.exit_code);
}

}  // namespace

ActionOutput signin_state_output(const vs::SigninContext& context) {
  const bool found = vs::read_shared_record(context).kind == vs::RecordLookup::Kind::Found;
  return {0, false, std::string("shared sign-in: ") + (found ? "signed in" : "signed out") + "\n"};
}

ActionOutput signout_output(vs::SigninContext& context) {
  const auto result = vs::sign_out_everywhere(context);
  if (!result)
    return {
        2, true,
        "shared sign-in: sign-out failed (" + std::string(vs::code_text(result.error())) + ")\n"};
  return {0, false,
          std::string("shared sign-in: signed out (") + (*result ? "record removed" : "no record") +
              ")\n"};
}

void print_signin_state() {
  ActionOutput output;
  {
    const vs::SigninContext context = vs::new_signin_context(vs::signin_dir());
    output = signin_state_output(context);
  }
  finish(output);
}

void run_signout_action() {
  ActionOutput output;
  {
    vs::SigninContext context = vs::new_signin_context(vs::signin_dir());
    output = signout_output(context);
  }
  finish(output);
}

}  // namespace calvory::signin
