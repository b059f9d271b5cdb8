#pragma once
// Notices a sign-out made elsewhere (another desktop app, the command line, this app's own
// vebro_signin_forget): a sign-out stamp newer than the last one seen clears the window's
// browsing data and sends it back to the start address.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/app.h"
#include "vebro/signin/codes.h"
#include "vebro/signin/device.h"
#include "weburl/url.h"

namespace calvory::signin {

// The newest sign-out stamp this process has seen (ms since the epoch), 0 at start. Written
// only by swaps: the start-up sign-in, vebro_signin_forget_here and the check.
extern std::atomic<std::int64_t> last_signed_out_stamp;

inline constexpr std::chrono::milliseconds kWatchInterval{1500};

inline constexpr std::string_view kSignedOutElsewhereLine =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

// The check over any window-like object with clear_all_browsing_data(), navigate(url) and
// current_url(), so it can be exercised without a display. Returns whether to keep watching.
template <class W>
bool check_signed_out_elsewhere_in(const std::filesystem::path& dir, W& window,
                                   const std::string& start_address) {
  const std::int64_t stamp = vebro::signin::read_signed_out_at(dir);
  if (stamp > last_signed_out_stamp.load()) {
    // Load, compare and swap are separate steps: two checks at once only clear twice.
    last_signed_out_stamp.exchange(stamp);
    vebro::signin::signin_log(kSignedOutElsewhereLine);
    (void)window.clear_all_browsing_data();
    if (weburl::Url::parse(start_address)) return bool(window.navigate(start_address));
  }
  return bool(window.current_url());
}

// The check on the window `main`; the sign-in directory is looked up afresh every time.
bool check_signed_out_elsewhere(const fw::Window& main_window, const std::string& start_address);

// The watcher thread's body: a check every 1.5 s, the first 1.5 s after start, until a check
// says stop (window gone or navigation refused).
void signin_watch_loop(fw::Window main_window, std::string start_address);

// The window `main`'s event listener: a check whenever the window gains focus.
void signin_focus_handler(const fw::WindowEvent& event, const fw::Window& main_window,
                          const std::string& start_address);

}  // namespace calvory::signin
