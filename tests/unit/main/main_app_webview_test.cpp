// The real main body under Xvfb: the window `main`, its page globals and the page-visible
// replies of the shell's commands, observed from inside the process through GTK and WebKit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calvory/platform_settings.h"
#include "main/app_main.h"

namespace calvory {
namespace {

std::string upper_scheme_start() {
  // Passes the start-address check, but does not begin with "http" as text: the window opens
  // the local placeholder page. The quote and backslash must survive into the page.
  return "HTTPS://" + std::string(platform::kAppHost) + "/app/calvory?q=%22\"x\\y";
}

WebKitWebView* find_webview(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = find_webview(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

GtkWindow* main_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = toplevels; l && !found; l = l->next) {
    if (find_webview(GTK_WIDGET(l->data))) found = GTK_WINDOW(l->data);
  }
  g_list_free(toplevels);
  return found;
}

// What the page sees, gathered in one async function once the page API is there.
constexpr const char* kPageProbe = R"JS(
  if (document.readyState !== 'complete' || !window.__FW__) return null;
  const call = async (cmd, args) => {
    try { return {ok: await window.__FW__.core.invoke(cmd, args)}; }
    catch (e) { return {err: String(e)}; }
  };
  return {
    href: location.href,
    panel: window.__VB_PANEL_URL,
    lang: window.__VB_BOOT_LANG,
    gate_open: await call('vebro_gate_open', {}),
    gate_show: await call('vebro_gate_show', {}),
    ready: await call('vebro_app_ready', {}),
    open_missing: await call('vebro_open_app_window', {}),
    open_number: await call('vebro_open_app_window', {url: 5}),
    open_bad: await call('vebro_open_app_window', {url: 'no address'}),
    open_http: await call('vebro_open_app_window', {url: 'http://' + HOST + '/x'}),
    open_other: await call('vebro_open_app_window', {url: 'https://example.org/'}),
    open_raw: await call('vebro_open_app_window', new Uint8Array([1, 2])),
    unserved: await call('lirn_devtools', {}),
    wrong_case: await call('VEBRO_APP_READY', {}),
  };
)JS";

struct Probe {
  int ticks = 0;
  bool pending = false;
};

// Polls until the window `main` shows its page, then reports and ends the process:
// exit 0 with the report on stderr.
gboolean probe_tick(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (++probe->ticks > 300) {
    std::fprintf(stderr, "probe: timed out\n");
    std::_Exit(3);
  }
  if (probe->pending) return G_SOURCE_CONTINUE;
  GtkWindow* window = main_window();
  if (!window) return G_SOURCE_CONTINUE;
  WebKitWebView* webview = find_webview(GTK_WIDGET(window));
  probe->pending = true;
  const std::string body =
      "const HOST = " + nlohmann::json(std::string(platform::kAppHost)).dump() + ";" + kPageProbe;
  webkit_web_view_call_async_javascript_function(
      webview, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* probe = static_cast<Probe*>(data);
        probe->pending = false;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, nullptr);
        if (!value) return;
        char* json = jsc_value_to_json(value, 0);
        g_object_unref(value);
        if (!json || std::string(json) == "null") {
          g_free(json);
          return;
        }
        nlohmann::json report = nlohmann::json::parse(json);
        g_free(json);
        GtkWindow* window = main_window();
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        report["title"] = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
        report["maximized"] = static_cast<bool>(gtk_window_is_maximized(window));
        report["visible"] = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)));
        report["width"] = width;
        report["height"] = height;
        report["dmabuf"] = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")
                               ? std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")
                               : "(unset)";
        report["compositing"] = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")
                                    ? std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")
                                    : "(unset)";
        const std::string text = report.dump();
        FILE* out = std::fopen(std::getenv("MAIN_APP_REPORT"), "w");
        if (!out || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) std::_Exit(4);
        std::fprintf(stderr, "REPORT written\n");
        std::_Exit(0);
      },
      probe);
  return G_SOURCE_CONTINUE;
}

// Runs app_main with `args` in this (child) process; never returns.
[[noreturn]] void run_app(std::vector<std::string> args) {
  static Probe probe;
  g_timeout_add(100, probe_tick, &probe);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  app_main(static_cast<int>(args.size()), argv.data());
}

// Runs the app in a child process and gives back the report it wrote.
nlohmann::json run_and_report(const std::vector<std::string>& args,
                              const std::vector<std::pair<const char*, const char*>>& env) {
  // The threadsafe death-test child runs this function again from the start, so the path
  // must come out the same there: the test's name in the working (build) directory. One run
  // per test.
  const std::string path = std::string("main_app_report_") +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
  std::remove(path.c_str());
  const auto child = [&] {
    setenv("MAIN_APP_REPORT", path.c_str(), 1);
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    run_app(args);
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "REPORT written");
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return nullptr;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  std::fclose(in);
  std::remove(path.c_str());
  if (std::getenv("MAIN_APP_SHOW_REPORT")) std::fprintf(stderr, "%s\n", text.c_str());
  return nlohmann::json::parse(text, nullptr, false);
}

class main_app_webview : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(main_app_webview, MainWindowShowsTheLocalPageWithItsGlobalsAndLocalisedTitle) {
  const std::string start = upper_scheme_start();
  const auto report = run_and_report({"calvory", start, "https://ignored.example/"},
                                     {{"LC_ALL", "C"},
                                      {"LC_MESSAGES", nullptr},
                                      {"LANG", "fa_IR.UTF-8"},
                                      {"LANGUAGE", nullptr},
                                      {"VEBRO_SHARED_SIGNIN", "0"},
                                      {"WEBKIT_DISABLE_DMABUF_RENDERER", ""},
                                      {"WEBKIT_DISABLE_COMPOSITING_MODE", nullptr}});
  ASSERT_TRUE(report.is_object()) << report;
  EXPECT_EQ(report["panel"], start);
  EXPECT_EQ(report["lang"], "fa");
  EXPECT_TRUE(report["href"].get<std::string>().ends_with("/index.html")) << report["href"];
  EXPECT_FALSE(report["href"].get<std::string>().starts_with("http")) << report["href"];
  // LC_ALL=C keeps the title English even though LANG names Persian.
  EXPECT_EQ(report["title"], "Calvory");
  EXPECT_EQ(report["maximized"], true);
  EXPECT_EQ(report["visible"], true);
  EXPECT_GE(report["width"].get<int>(), 480);
  EXPECT_GE(report["height"].get<int>(), 360);
  // A present WebKit variable is left as it is; an absent one becomes "1".
  EXPECT_EQ(report["dmabuf"], "");
  EXPECT_EQ(report["compositing"], "1");
}

TEST_F(main_app_webview, PageSeesTheExactReplyTexts) {
  const auto report =
      run_and_report({"calvory", upper_scheme_start()}, {{"LC_ALL", nullptr},
                                                         {"LC_MESSAGES", nullptr},
                                                         {"LANG", "fa_IR.UTF-8"},
                                                         {"LANGUAGE", nullptr},
                                                         {"VEBRO_SHARED_SIGNIN", "0"}});
  ASSERT_TRUE(report.is_object()) << report;
  EXPECT_EQ(report["title"], "کالوری");
  // The local page is not the application's own page.
  EXPECT_EQ(report["gate_open"]["err"], "gate: not the application's own page");
  EXPECT_EQ(report["gate_show"]["err"], "gate: not the application's own page");
  EXPECT_EQ(report["ready"]["err"], "ready: not the application's own page");
  EXPECT_EQ(report["open_missing"]["err"],
            "invalid args `url` for command `vebro_open_app_window`: command "
            "vebro_open_app_window missing required key url");
  EXPECT_EQ(report["open_number"]["err"],
            "invalid args `url` for command `vebro_open_app_window`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_EQ(report["open_raw"]["err"],
            "invalid args `url` for command `vebro_open_app_window`: command "
            "vebro_open_app_window expected a value for key url but the IPC call used a bytes "
            "payload");
  EXPECT_EQ(report["open_bad"]["err"], "bad address");
  EXPECT_EQ(report["open_http"]["err"], "foreign host refused");
  EXPECT_EQ(report["open_other"]["err"], "foreign host refused");
  EXPECT_EQ(report["unserved"]["err"], "Command lirn_devtools not found");
  EXPECT_EQ(report["wrong_case"]["err"], "Command VEBRO_APP_READY not allowed by ACL");
}

TEST(main_app_command_line, SigninActionsEndTheProcessBeforeAnythingElse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the working (build) directory, so the re-run child finds the same one.
  const std::string signin_dir = std::filesystem::absolute("main_app_signin_dir").string();
  std::filesystem::create_directories(signin_dir);
  for (const char* flag : {"--vebro-signin-state", "--vebro-signout"}) {
    const auto child = [&] {
      // No display and no WebKit variables: the action must end the process first.
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
      unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
      setenv("VEBRO_SIGNIN_DIR", signin_dir.c_str(), 1);
      std::atexit([] {
        const bool touched = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") ||
                             std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        std::fprintf(stderr, "normal exit, webkit variables %s\n", touched ? "set" : "unset");
      });
      std::vector<std::string> args = {"calvory", "https://x.example/", flag};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      app_main(static_cast<int>(args.size()), argv.data());
    };
    // The sign-out may fail here (no keyring in this session): 2 is its failure code.
    EXPECT_EXIT(
        child(),
        [](int status) {
          return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2);
        },
        "normal exit, webkit variables unset")
        << flag;
  }
  std::filesystem::remove_all(signin_dir);
}

}  // namespace
}  // namespace calvory
