#pragma once
// The GTK side of the framework: the application core, windows and webviews. Everything
// that touches a GTK or WebKit object here runs on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/internal.h"
#include "framework/app.h"
#include "support/glib_ptr.h"

namespace fw {

inline constexpr std::string_view kLocalScheme = "fw";
inline constexpr std::string_view kLocalOrigin = "fw://localhost";
inline constexpr std::string_view kFrameworkVersion = "0.1.0";
inline constexpr const char* kMessageHandler = "fw";
// The webview's data key for its WindowCore (which outlives the webview).
inline constexpr const char* kWindowCoreKey = "fw-window-core";

class WindowCore : public std::enable_shared_from_this<WindowCore> {
 public:
  std::string label;
  std::weak_ptr<AppCore> app;
  std::atomic<bool> alive{false};

  // Main thread only.
  GtkWidget* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::vector<std::function<void(const WindowEvent&)>> listeners;
  // The address of the document on show. WebKit's own address moves to a new one as soon
  // as a load is asked for (by the app, or by WebKit for its error page), while the old
  // document still runs and calls: calls are judged by this one instead, set when a load
  // commits and followed within the document's own scheme, host and port.
  std::string document_uri;
  GdkWindowState state = GdkWindowState(0);
  int last_x = 0, last_y = 0, last_w = 0, last_h = 0;
  // A resize is carried out by the window manager later: centring waits for its size.
  std::optional<std::pair<int, int>> requested_size;
  bool center_pending = false;
  guint center_timeout = 0;

  void emit_window_event(const WindowEvent& event);
};

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(std::string invoke_key, Context context, CommandHandler handler, SetupFn setup);

  Context context;
  core::Dispatcher dispatcher;
  SetupFn setup;
  core::DispatchQueue queue;
  core::ManagedState state;
  core::EventRegistry events;
  core::ResourceTable resources;
  std::string page_api;  // with the invoke key filled in

  // Recorded at build.
  std::optional<std::string> appimage, appdir;
  std::string executable;

  std::atomic<int> exit_code{0};
  GMainLoop* loop = nullptr;  // lives as long as the process
  support::GRef<GdkPixbuf> icon;

  // Runs `fn` on the main thread: at once when called there (unless `always_queue`),
  // otherwise queued. Fails only when the event loop is gone.
  Status on_main(std::function<void()> fn, bool always_queue = false);

  // Runs `fn` on the main thread and waits for its result.
  template <class T>
  Expected<T> ask_main(std::function<Expected<T>()> fn) {
    if (is_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<Expected<T>>>();
    auto answer = promise->get_future();
    if (!queue.post([promise, fn = std::move(fn)] { promise->set_value(fn()); }))
      return support::fail(std::string(kLoopGone));
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return support::fail(std::string(kLoopGone));
    }
  }

  // The window registry, readable from any thread.
  std::shared_ptr<WindowCore> find_window(std::string_view label) const;
  std::vector<std::shared_ptr<WindowCore>> all_windows() const;
  bool register_window(const std::shared_ptr<WindowCore>& window);
  // Returns whether that was the last window.
  bool unregister_window(const std::string& label);

  // Delivers a page event to listening webviews (only `only_label`'s when given). The payload
  // comes as JSON text so that a caller's key order reaches the page as it was built.
  void emit_event(std::string_view event, const std::string& payload_json,
                  std::optional<std::string_view> only_label);
  void emit_event(std::string_view event, const Json& payload,
                  std::optional<std::string_view> only_label) {
    emit_event(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace), only_label);
  }

  static constexpr std::string_view kLoopGone = "the event loop is gone";

 private:
  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<WindowCore>> windows_;  // in creation order
};

// Main thread only.
// The label has already passed validate_label (App::build_window checks it off the loop).
Expected<Window> create_window(AppCore& app, WindowAttributes attrs);
Status validate_label(std::string_view label);
void register_local_scheme(AppCore& app);
void attach_main_queue(AppCore& app);
void register_core_groups(AppCore& app);
// Centres the window on its monitor's work area at its current size, frame included.
void center_now(WindowCore& window);
// Called on every configure: finishes a centring that waited for a resize.
void on_configured(WindowCore& window, int width, int height);
CallOrigin origin_of(const AppCore& app, const char* uri);
// Where a local page path is served.
std::string local_url(std::string_view path);
std::string gone_text(std::string_view label);

}  // namespace fw
