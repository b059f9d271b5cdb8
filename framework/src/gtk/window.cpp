/*
 * Carries out window operations by sending closures over a shared WindowCore to the main thread.
 * Commands pass through request and reads through query; both check first that the window and app
 * exist, then look at the widget again once the closure runs. Resizing and centring work together
 * through state in the core: a requested size stays recorded until a matching configure arrives, a
 * centring finds it already met, or a one-second timer gives up on it.
 */
#include <algorithm>
#include <cmath>
#include <tuple>

#include "gtk/internal.h"

namespace fw {

namespace {

// A request on the window, carried out on the main thread while it still exists.
Status request(const std::shared_ptr<WindowCore>& core, std::function<void(WindowCore&)> fn,
               bool always_queue = false) {
  if (!core) return support::fail("no such window");
  auto app = core->app.lock();
  if (!app) return support::fail(std::string(AppCore::kLoopGone));
  // A window already destroyed is reported at once; one destroyed while the request waits
  // in the queue is skipped there.
  if (!core->alive) return support::fail(gone_text(core->label));
  return app->on_main(
      [core, fn = std::move(fn)] {
        // Holding core keeps the struct valid, not the widget, so the window pointer is tested
        // here. Skipping gives no error.
        if (core->window) fn(*core);
      },
      always_queue);
}

// Unlike request, a read that finds its window gone when it runs returns an error, since there is
// no value to give. The webview is checked too, so fn may use both without testing them.
template <class T>
Expected<T> query(const std::shared_ptr<WindowCore>& core, std::function<T(WindowCore&)> fn) {
  if (!core) return support::fail("no such window");
  auto app = core->app.lock();
  if (!app) return support::fail(std::string(AppCore::kLoopGone));
  return app->ask_main<T>([core, fn = std::move(fn)]() -> Expected<T> {
    if (!core->window || !core->webview) return support::fail(gone_text(core->label));
    return fn(*core);
  });
}

GtkWindow* gtk_of(WindowCore& w) {
  return GTK_WINDOW(w.window);
}

}  // namespace

const std::string& Window::label() const {
  static const std::string kNone;
  return core_ ? core_->label : kNone;
}

Status Window::show() const {
  return request(core_, [](WindowCore& w) { gtk_widget_show_all(w.window); });
}

Status Window::hide() const {
  return request(core_, [](WindowCore& w) { gtk_widget_hide(w.window); });
}

Status Window::set_focus() const {
  return request(core_, [](WindowCore& w) { gtk_window_present(gtk_of(w)); });
}

Status Window::set_size(double width, double height) const {
  return request(core_, [width, height](WindowCore& w) {
    // Rounds to the nearest pixel with a floor of 1, as GTK needs positive sizes: 799.5 becomes
    // 800, and 0.2 rounds to 0 and is raised to 1.
    const int wi = std::max(1, static_cast<int>(std::lround(width)));
    const int hi = std::max(1, static_cast<int>(std::lround(height)));
    w.requested_size = std::make_pair(wi, hi);
    gtk_window_resize(gtk_of(w), wi, hi);
  });
}

void center_now(WindowCore& w) {
  if (w.center_timeout) {
    // Removing the source also runs its destroy function, which frees the weak pointer it holds.
    g_source_remove(w.center_timeout);
    w.center_timeout = 0;
  }
  w.center_pending = false;
  GdkDisplay* display = gtk_widget_get_display(w.window);
  GdkWindow* gdk = gtk_widget_get_window(w.window);
  // Before the widget is realized it has no GdkWindow, so the primary monitor stands in, then the
  // first one. With no monitor at all the window is not moved.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                            : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(gtk_of(w), &width, &height);
  // A resize still under way is not yet in GTK's size, so the requested one takes precedence.
  if (w.requested_size) std::tie(width, height) = *w.requested_size;
  // The window manager's frame counts: the whole window is centred.
  int extra_w = 0, extra_h = 0;
  if (gdk) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    extra_w = std::max(0, frame.width - gdk_window_get_width(gdk));
    extra_h = std::max(0, frame.height - gdk_window_get_height(gdk));
  }
  // With a work area 1920 wide at x 0, a window 800 wide and 10 of frame, x is (1920 - 800 - 10) /
  // 2 = 555. A window larger than the area gets a negative offset.
  gtk_window_move(gtk_of(w), area.x + (area.width - width - extra_w) / 2,
                  area.y + (area.height - height - extra_h) / 2);
}

void on_configured(WindowCore& w, int width, int height) {
  if (!w.requested_size) return;
  // Configures with any other size are passed over, leaving the request and a pending centring in
  // place.
  if (*w.requested_size != std::make_pair(width, height)) return;
  const bool center = w.center_pending;
  if (center) center_now(w);
  // Cleared after centring, because center_now reads it.
  w.requested_size.reset();
}

Status Window::center() const {
  return request(core_, [](WindowCore& w) {
    int width = 0, height = 0;
    gtk_window_get_size(gtk_of(w), &width, &height);
    const bool resizing = w.requested_size && *w.requested_size != std::make_pair(width, height);
    // Centre now at the size asked for, and again once the window has it.
    center_now(w);
    if (!resizing) {
      w.requested_size.reset();
      return;
    }
    // Must follow center_now, which clears this flag and cancels an earlier timer.
    w.center_pending = true;
    // Should the window manager never grant the size, centre at whatever it gave.
    std::weak_ptr<WindowCore> weak = w.weak_from_this();
    // GLib carries only a raw pointer, so the weak pointer lives on the heap and the source's
    // destroy function frees it. Being weak, it does not keep the core alive for the timer.
    auto holder = std::make_unique<std::weak_ptr<WindowCore>>(std::move(weak));
    w.center_timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1000,
        [](gpointer data) -> gboolean {
          auto window = static_cast<std::weak_ptr<WindowCore>*>(data)->lock();
          if (window && window->window) {
            // Zeroed first so that center_now does not remove the source now running; the return
            // value ends it.
            window->center_timeout = 0;
            // Dropped before centring, so the actual size counts: if 1200 was asked and 1000
            // granted, the window is centred as 1000 wide.
            window->requested_size.reset();
            center_now(*window);
          }
          return G_SOURCE_REMOVE;
        },
        holder.release(),
        [](gpointer data) {
          std::unique_ptr<std::weak_ptr<WindowCore>>(static_cast<std::weak_ptr<WindowCore>*>(data));
        });
  });
}

Status Window::maximize() const {
  return request(core_, [](WindowCore& w) { gtk_window_maximize(gtk_of(w)); });
}

Status Window::unmaximize() const {
  return request(core_, [](WindowCore& w) { gtk_window_unmaximize(gtk_of(w)); });
}

Status Window::set_fullscreen(bool on) const {
  return request(core_, [on](WindowCore& w) {
    if (on)
      gtk_window_fullscreen(gtk_of(w));
    else
      gtk_window_unfullscreen(gtk_of(w));
  });
}

Status Window::set_decorations(bool on) const {
  return request(core_, [on](WindowCore& w) { gtk_window_set_decorated(gtk_of(w), on); });
}

Status Window::close() const {
  // Queued even on the main thread: the caller may be running inside this window's
  // own signal handler or page call.
  return request(
      core_, [](WindowCore& w) { gtk_widget_destroy(w.window); }, true);
}

Status Window::navigate(std::string url) const {
  return request(core_, [url = std::move(url)](WindowCore& w) {
    // request vouches only for the window, so the webview needs its own test.
    if (w.webview) webkit_web_view_load_uri(w.webview, url.c_str());
  });
}

Status Window::clear_all_browsing_data() const {
  return request(core_, [](WindowCore& w) {
    if (!w.webview) return;
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(w.webview);
    // A timespan of 0 covers data of any age. The clearing is asynchronous and has no callback, so
    // the returned Status does not tell when it finishes.
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr,
                                      nullptr);
  });
}

Status Window::with_webview(std::function<void(WebKitWebView*)> fn) const {
  return request(core_, [fn = std::move(fn)](WindowCore& w) {
    if (w.webview) fn(w.webview);
  });
}

Expected<std::string> Window::current_url() const {
  return query<std::string>(core_, [](WindowCore& w) {
    const char* uri = shown_document_uri(w.webview);
    // Copied on the main thread, so the caller never holds WebKit's pointer; no address gives an
    // empty string.
    return std::string(uri ? uri : "");
  });
}

Status Window::on_window_event(std::function<void(const WindowEvent&)> fn) const {
  // Queued even on the main thread, since appending at once could reallocate the list under a
  // caller that is walking it.
  return request(
      core_, [fn = std::move(fn)](WindowCore& w) { w.listeners.push_back(fn); }, true);
}

Expected<bool> Window::is_visible() const {
  return query<bool>(core_, [](WindowCore& w) { return bool(gtk_widget_get_visible(w.window)); });
}

Expected<bool> Window::is_maximized() const {
  return query<bool>(core_, [](WindowCore& w) { return bool(gtk_window_is_maximized(gtk_of(w))); });
}

Expected<bool> Window::is_fullscreen() const {
  // GTK 3 has no getter for this, so the answer comes from the state bits kept in the core.
  return query<bool>(core_,
                     [](WindowCore& w) { return (w.state & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}

Expected<bool> Window::is_decorated() const {
  return query<bool>(core_,
                     [](WindowCore& w) { return bool(gtk_window_get_decorated(gtk_of(w))); });
}

Expected<bool> Window::is_focused() const {
  return query<bool>(core_, [](WindowCore& w) { return bool(gtk_window_is_active(gtk_of(w))); });
}

Expected<std::string> Window::title() const {
  return query<std::string>(core_, [](WindowCore& w) {
    const char* t = gtk_window_get_title(gtk_of(w));
    // An unset title and an empty one both read as an empty string.
    return std::string(t ? t : "");
  });
}

}  // namespace fw
