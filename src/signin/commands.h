#pragma once
// The sign-in page commands: write, adopt, query and forget the shared record.
#include <string>

#include "framework/app.h"
#include "signin/jobs.h"
#include "signin/watcher.h"
#include "vebro/signin/codes.h"
#include "vebro/signin/device.h"

namespace calvory::signin {

JobResult vebro_signin_mint(const fw::Window& window, std::string access);
JobResult vebro_signin_share(const fw::Window& window, std::string ticket);
// {"signed_in":bool}, or "no".
fw::Expected<fw::Json> vebro_signin_state(const fw::Window& window);
JobResult vebro_signin_forget();
JobResult vebro_signin_forget_here(const fw::Window& window);

// false at once when the shared sign-in is off; else the sign-out job, awaited.
JobResult forget_shared_signin();

// After this window's own sign-out: take the new stamp as seen (our watcher must not react
// to it), clear the browsing data and show the built-in panel address. Over any window-like
// object with clear_all_browsing_data() and navigate(url).
template <class W>
void forget_here_follow_up(const std::filesystem::path& dir, W& window,
                           const std::string& builtin_address) {
  last_signed_out_stamp.exchange(vebro::signin::read_signed_out_at(dir));
  vebro::signin::signin_log("forget: this app clears its cookies now");
  (void)window.clear_all_browsing_data();
  if (weburl::Url::parse(builtin_address)) (void)window.navigate(builtin_address);
}

// The command table's entries: read the arguments, run the body, settle the promise.
void cmd_vebro_signin_mint(fw::Invocation& invocation);
void cmd_vebro_signin_share(fw::Invocation& invocation);
void cmd_vebro_signin_state(fw::Invocation& invocation);
void cmd_vebro_signin_forget(fw::Invocation& invocation);
void cmd_vebro_signin_forget_here(fw::Invocation& invocation);

}  // namespace calvory::signin
