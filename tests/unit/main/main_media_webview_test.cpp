// The permission answers of the window `main`'s webview, through WebKit's own requests.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "main/media.h"
#include "webview_eval.h"

namespace calvory {
namespace {

// Each probe answers how the page saw its request end.
constexpr const char* kProbe = R"JS(
  const geo = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('position'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : 'allowed'),
      {timeout: 1500}));
  let media;
  try {
    const stream = await navigator.mediaDevices.getUserMedia({audio: true});
    stream.getTracks().forEach((t) => t.stop());
    media = 'allowed';
  } catch (e) {
    media = e.name === 'NotAllowedError' ? 'denied' : e.name;
  }
  const notification = await Notification.requestPermission();
  return {geo, media, notification};
)JS";

// Holds no state between probes: probe() builds its own window and webview and destroys them
// again, so a permission answer given for one host cannot carry over to the next through a shared
// view.
class main_media_webview : public ::testing::Test {
 protected:
  // GTK must be initialised before a test creates a widget; without a display the suite fails here
  // with a clear message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // A webview of the window `main` kind on a page at `page_url`, answered for `host`.
  nlohmann::json probe(const char* page_url, std::optional<std::string> host) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* webview = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
    gtk_widget_show_all(window);
    enable_media_and_webrtc(webview);
    EXPECT_TRUE(webkit_settings_get_enable_webrtc(webkit_web_view_get_settings(webview)));
    EXPECT_TRUE(webkit_settings_get_enable_media_stream(webkit_web_view_get_settings(webview)));
    // Connected before the page loads and asks. The handler gets `host`, which is moved from and
    // must not be read below this line.
    connect_permission_request(webview, std::move(host));
    // No capture hardware here: WebKit's mock devices make it ask for permission.
    g_object_set(webkit_web_view_get_settings(webview), "enable-mock-capture-devices", TRUE,
                 nullptr);

    // The signal handler writes through a pointer to this local, so it has to be disconnected
    // before the function returns.
    bool loaded = false;
    const gulong id =
        g_signal_connect(webview, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                           if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &loaded);
    // The HTML is given inline and nothing is fetched from `page_url`; it only becomes the page's
    // address, and so the host that the permission answer is judged by.
    webkit_web_view_load_html(webview, "<!doctype html><title>p</title>", page_url);
    EXPECT_TRUE(test::spin_until([&] { return loaded; }));
    g_signal_handler_disconnect(webview, id);

    // The script waits for all three answers, so the window may be destroyed only after this
    // returns.
    const std::string text = test::call_async(webview, kProbe);
    gtk_widget_destroy(window);
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    // A reply that is not JSON, such as a plain message, comes back as a JSON string holding that
    // text instead of a discarded value.
    return parsed.is_discarded() ? nlohmann::json(text) : parsed;
  }
};

TEST_F(main_media_webview, PageOnTheStartHostGetsLocationAndMediaOnly) {
  const auto got = probe("http://localhost/panel", std::string("localhost"));
  // "allowed" here means the request got past the permission step but ended in another error. With
  // no position within 1500 ms the error is a timeout, not PERMISSION_DENIED, and the probe maps
  // it to "allowed".
  EXPECT_EQ(got["geo"], "allowed") << got;
  EXPECT_EQ(got["media"], "allowed") << got;
  EXPECT_EQ(got["notification"], "denied") << got;
}

TEST_F(main_media_webview, OtherHostOrNoHostIsDeniedEverything) {
  // The second entry is the case of a start address without a host: no host must mean no
  // permission, not permission for every page.
  for (const auto& host :
       {std::optional<std::string>("app.example"), std::optional<std::string>()}) {
    const auto got = probe("http://localhost/panel", host);
    EXPECT_EQ(got["geo"], "denied") << got;
    EXPECT_EQ(got["media"], "denied") << got;
    EXPECT_EQ(got["notification"], "denied") << got;
  }
}

}  // namespace
}  // namespace calvory
