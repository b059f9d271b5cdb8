// Every initialization script the shell writes must parse in a real webview and give back the
// values it was made from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/text.h"
#include "main/setup.h"
#include "scripts/desktop_bridge_script.h"
#include "webview_eval.h"

namespace calvory {
namespace {

// Each test gets one loaded page and runs all its scripts in it, so run() has to clear what the
// script before left behind.
class main_script_webview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    webview_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
    gtk_widget_show_all(window_);
    bool loaded = false;
    g_signal_connect(webview_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded);
    // The base address gives the page an ordinary http origin although nothing is fetched from it.
    webkit_web_view_load_html(webview_, "<!doctype html><title>t</title>", "http://localhost/");
    ASSERT_TRUE(test::spin_until([&] { return loaded; }));
    // The handler's id was not kept, so it is found by its data pointer. It must go before SetUp
    // returns, because `loaded` is a local and a later load would write through a dead pointer.
    g_signal_handlers_disconnect_matched(webview_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         &loaded);
  }
  void TearDown() override { gtk_widget_destroy(window_); }

  // Runs `script` in a fresh function scope and reads the two globals back.
  nlohmann::json run(const std::string& script) {
    // The deletes keep a value from the previous run from passing for this one. The indirect call
    // `(0, eval)` runs the text in global scope, as a page script would run, not inside this
    // function.
    const std::string body =
        "delete window.__VB_PANEL_URL; delete window.__VB_BOOT_LANG;\n"
        "(0, eval)(script);\n"
        "return [window.__VB_PANEL_URL, window.__VB_BOOT_LANG];";
    // The script is handed over as a C string, which a raw NUL would end early. The NUL value can
    // therefore come back whole only if the script carries it escaped.
    const std::string text = test::call_async(webview_, body, script.c_str());
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return text;
    return parsed;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
};

// Values that break a careless quoting: quotes, backslashes, line ends including U+2028 and
// U+2029, control bytes, combining and invisible characters, and text that already looks like an
// escape or a template. The NUL is followed by the digit 1 because a short `\0` escape would merge
// with it into `\01`. That value needs its length of 10, or the string would stop after "nul".
const std::vector<std::string>& hostile_values() {
  static const std::vector<std::string> values = {
      "",
      "https://app.vebro.io/app/calvory?standalone=1&sv=1.0.0.2",
      R"(https://h/"quoted"\back\slash\)",
      "\";alert(1);//",
      "line\nfeed\rcarriage\ttab",
      "a\u2028b\u2029c",
      "e\u0301\u064b\u0670",
      std::string("nul\0"
                  "1after",
                  10),
      std::string("\x01\x02\x1b\x1f\x7f", 5),
      "\u0085\u00a0\u200c\u200d\ufeff\ue000",
      "کالوری 😀 日本",
      "</script><script>",
      "\\u{41}\\x41\\101",
      "${`template`}",
  };
  return values;
}

// The same value goes into both globals, so the quoting is checked in each place; the empty page
// script leaves only the two assignments.
TEST_F(main_script_webview, HostileValuesRoundTrip) {
  for (const std::string& value : hostile_values()) {
    const auto got = run(main_init_script(value, value, ""));
    EXPECT_EQ(got, nlohmann::json::array({value, value})) << quote_js_string(value);
  }
}

// The real page script follows the assignments in the same text, so a value that ended its string
// early would also spoil the code after it.
TEST_F(main_script_webview, WithTheRealPageScriptItStillParses) {
  for (const std::string& value : hostile_values()) {
    const auto got = run(main_init_script(value, "fa", scripts::desktop_bridge_script()));
    EXPECT_EQ(got, nlohmann::json::array({value, "fa"})) << quote_js_string(value);
  }
}

}  // namespace
}  // namespace calvory
