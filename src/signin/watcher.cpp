#include "signin/watcher.h"

#include <thread>

namespace calvory::signin {

std::atomic<std::int64_t> last_signed_out_stamp{0};

bool check_signed_out_elsewhere(const fw::Window& main_window, const std::string& start_address) {
  fw::Window window = main_window;
  return check_signed_out_elsewhere_in(vebro::signin::signin_dir(), window, start_address);
}

void signin_watch_loop(fw::Window main_window, std::string start_address) {
  do {
    std::this_thread::sleep_for(kWatchInterval);
  } while (check_signed_out_elsewhere(main_window, start_address));
}

void signin_focus_handler(const fw::WindowEvent& event, const fw::Window& main_window,
                          const std::string& start_address) {
  if (event.kind != fw::WindowEvent::Kind::Focused || !event.focused) return;
  (void)check_signed_out_elsewhere(main_window, start_address);
}

}  // namespace calvory::signin
