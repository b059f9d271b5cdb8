#include "main/setup.h"

#include <memory>
#include <system_error>
#include <thread>

#include "main/media.h"
#include "main/update_slot.h"
#include "scripts/desktop_bridge_script.h"
#include "signin/startup.h"
#include "signin/watcher.h"
#include "vebro/signin/codes.h"

namespace calvory {

fw::Status setup_main_window(SetupCapture capture, fw::App& app) {
  const std::string& start = capture.start_address;

  // Kept when some earlier step already registered one.
  app.manage<UpdateSlot>(std::make_shared<UpdateSlot>());

  // Blocks the loop on purpose: the window must know where to open first.
  std::string window_address = signin::start_shared_signin(start).value_or(start);

  auto attrs = main_window_attributes(
      capture.title, window_address,
      main_init_script(start, boot_language(), scripts::desktop_bridge_script()));
  if (!attrs) return support::fail(attrs.error());
  auto built = app.build_window(std::move(*attrs));
  if (!built) return support::fail(built.error());
  const fw::Window main_window = std::move(*built);

  (void)main_window.with_webview([](WebKitWebView* webview) { enable_media_and_webrtc(webview); });
  if (start.starts_with("http")) {
    (void)main_window.with_webview([host = permission_host(start)](WebKitWebView* webview) {
      connect_permission_request(webview, host);
    });
  }

  if (vebro::signin::shared_signin_enabled()) {
    (void)main_window.on_window_event(
        [window = main_window, address = start](const fw::WindowEvent& event) {
          signin::signin_focus_handler(event, window, address);
        });
    try {
      std::thread([window = main_window, address = start] {
        signin::signin_watch_loop(window, address);
      }).detach();
    } catch (const std::system_error& e) {
      fw::fatal(std::string("failed to spawn thread: ") + e.what());
    }
  }
  return {};
}

}  // namespace calvory
