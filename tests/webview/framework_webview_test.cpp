// The framework against a real WebKitGTK webview: a tiny application of the test's own,
// local pages on the framework's scheme, and page results reported back by a command.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <thread>

#include "gtk/internal.h"

namespace {

using fw::Json;

// The harness puts this in front of each page it serves. settle() turns a rejection into an
// ordinary value, so a Promise.all over many calls does not stop at the first refusal. report() is
// itself a command under the access table, so a page without a grant for it cannot report.
const char* kHelpers = R"(<script>
function report(v) { return __FW__.core.invoke('report', { v: v }); }
function settle(p) {
  return p.then(function (v) { return { ok: true, value: v }; },
                function (e) { return { ok: false, value: e }; });
}
</script>)";

// Serves the test's pages from memory. Keys are paths with a leading slash, such as "/index.html",
// and a key that is not in the map yields nullopt.
class Pages final : public fw::AssetProvider {
 public:
  // The transparent comparator lets get() look up a string_view without first building a
  // std::string.
  std::map<std::string, std::string, std::less<>> pages;
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    auto it = pages.find(key);
    if (it == pages.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& fn)
      const override {
    for (const auto& [k, v] : pages)
      fn(k, std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
  }
  std::optional<std::vector<std::string>> csp_hashes(std::string_view) const override {
    return std::nullopt;
  }
};

fw::CommandAccessTable table() {
  fw::CommandAccessTable t;
  fw::CommandGrant local;
  local.origin = fw::OriginRule::local();
  // "worker-1" matches the last pattern and "outsider" matches none of them; tests rely on both.
  for (const char* label : {"main", "second", "worker-*"})
    local.windows.push_back(*fw::GlobPattern::compile(label));
  // `unhandled` is listed although handle() has no branch for it, so that it passes the access
  // check and gets the not-found answer. `not_in_table` and `plugin:window|set_size` must stay
  // out, since a test expects them to be refused.
  for (const char* key : {"report", "echo", "echo_async", "drop", "fail", "need_text", "unhandled",
                          "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                          "plugin:app|name", "plugin:window|title"})
    t.allowed[key] = {local};
  fw::CommandGrant remote;
  remote.origin = *fw::OriginRule::remote("https://app.test");
  remote.windows = local.windows;
  // Appended rather than assigned, because `report` already holds the local grant and has to work
  // from both origins.
  t.allowed["report"].push_back(remote);
  t.allowed["remote_only"] = {remote};
  fw::CommandGrant other;
  other.origin = *fw::OriginRule::remote("https://other.test");
  other.windows = local.windows;
  t.allowed["where"] = {other};
  t.app_manifest_present = true;
  return t;
}

// One application with its pages and a record of what reached its handler. The handler captures
// `this`, so a Harness must stay where it was built. The handler runs on the main thread, the same
// one that pumps the loop and checks the results, so the vectors need no lock.
struct Harness {
  std::vector<Json> reports;  // main thread only
  // Command names in order of arrival, noted before the branches, so `unhandled` appears too. A
  // call refused by the access table never gets here, which is how tests prove a refusal.
  std::vector<std::string> handled;
  std::vector<std::string> addresses;  // the caller's current address, per `where` call
  fw::App app;

  explicit Harness(std::initializer_list<std::pair<std::string, std::string>> pages) {
    fw::Context context;
    context.package_info.name = "framework-test";
    auto assets = std::make_unique<Pages>();
    for (auto& [k, v] : pages) assets->pages[k] = std::string(kHelpers) + v;
    context.assets = std::move(assets);
    context.command_access = table();
    auto built = fw::AppBuilder(std::move(context))
                     .invoke_handler([this](fw::Invocation& inv) { return handle(inv); })
                     .build();
    EXPECT_TRUE(built) << (built ? "" : built.error());
    app = *built;
  }

  // Returns true when the command was taken, even if its answer comes later from another thread or
  // not at all. False means the command is unknown here.
  bool handle(fw::Invocation& inv) {
    EXPECT_TRUE(fw::is_main_thread());
    handled.push_back(inv.command);
    if (inv.command == "report") {
      // A call without `v` is recorded as null rather than failing.
      reports.push_back(inv.args.value("v", Json()));
      inv.resolver.resolve(nullptr);
    } else if (inv.command == "where") {
      auto url = inv.window->current_url();
      addresses.push_back(url ? *url : "error: " + url.error());
      inv.resolver.resolve(nullptr);
    } else if (inv.command == "remote_only") {
      // Answers with the number of grants attached to the call. The table holds one for this
      // command, so a granted page sees 1.
      inv.resolver.resolve(inv.grants.size());
    } else if (inv.command == "echo") {
      inv.resolver.resolve(inv.args.value("v", Json()));
    } else if (inv.command == "echo_async") {
      // The invocation moves into the worker together with its resolver, so nothing after this may
      // touch `inv`. The answer carries the thread check, which lets the page show that it was
      // resolved off the main thread.
      fw::spawn([inv = std::move(inv)] {
        inv.resolver.resolve(
            {{"on_main", fw::is_main_thread()}, {"v", inv.args.value("v", Json())}});
      });
    } else if (inv.command == "drop") {
      // Takes the call and lets the resolver go unanswered, from a worker.
      fw::spawn([inv = std::move(inv)] { (void)inv; });
    } else if (inv.command == "fail") {
      // The quotes in the text check that an error string reaches the page with its escaping
      // intact.
      inv.resolver.reject("it went wrong: \"quoted\"");
    } else if (inv.command == "need_text") {
      // arg_string yields either the text or a ready-made error, and reply() passes on whichever
      // it is: `{ text: 5 }` rejects with the invalid-type message.
      inv.resolver.reply(fw::arg_string(inv, "text"));
    } else {
      return false;
    }
    return true;
  }

  // A failed build is recorded as a test failure and yields an empty Window, so use this where the
  // window is expected to open; tests of refused labels call build_window directly.
  fw::Window open(const std::string& label, const std::string& page,
                  std::vector<std::string> init_scripts = {}) {
    fw::WindowAttributes attrs;
    attrs.label = label;
    attrs.external = false;
    attrs.url = page;
    // The prefix makes the title differ from the label, so a test that reads back "t-main" knows
    // it got the title.
    attrs.title = "t-" + label;
    attrs.init_scripts = std::move(init_scripts);
    auto w = app.build_window(std::move(attrs));
    EXPECT_TRUE(w) << (w ? "" : w.error());
    return w ? *w : fw::Window();
  }

  // Runs the loop until `done` holds; false on time-out.
  bool pump_until(const std::function<bool()>& done, int seconds = 30) {
    // A steady clock keeps the deadline unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the clock, so one that already holds succeeds without running
    // the loop.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // A non-blocking iteration, so the deadline is still checked when no event arrives; the
      // short sleep keeps the wait from spinning. Nothing else in these tests runs the main loop
      // for long, so answers, events and queued requests make progress mainly here.
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Counts from the start of the test, not from the call: after two reports, waiting for two more
  // means wait_reports(4). More may arrive than asked for, hence the comparison with >=.
  bool wait_reports(std::size_t n) {
    return pump_until([&] { return reports.size() >= n; });
  }
};

TEST(framework_webview, PageApiExistsBeforePageScriptsAndHidesItsKey) {
  Harness h({{"/index.html", R"(<script>
    var strings = [];
    Object.getOwnPropertyNames(window).forEach(function (n) {
      try { if (typeof window[n] === 'string') strings.push(window[n]); } catch (e) {}
    });
    // A page that spies on every object the page API builds must not learn the key.
    var seen = [];
    ['args', 'raw', 'key', 'cmd'].forEach(function (name) {
      Object.defineProperty(Object.prototype, name, {
        set: function (v) { seen.push(JSON.stringify(this)); }, configurable: true });
    });
    __FW__.core.invoke('echo', { v: 1 }).then(function () { report({ seen: seen }); });
    report({ api: typeof window.__FW__, invoke: typeof __FW__.core.invoke,
             listen: typeof __FW__.event.listen, init: window.__INIT_SAW_FW__,
             frozen: Object.isFrozen(__FW__), strings: strings, href: location.href });
  </script>)"}});
  // The window's own script runs after the page API and before the page.
  h.open("main", "index.html", {"window.__INIT_SAW_FW__ = typeof window.__FW__;"});
  // The page's facts are sent while its script still runs, and the spy's findings after the echo
  // has answered, so reports[0] holds the facts and reports[1] the spied objects. The setters on
  // Object.prototype fire when code assigns one of those names to an object lacking its own;
  // properties written in an object literal bypass them.
  ASSERT_TRUE(h.wait_reports(2));
  const Json& r = h.reports[0];
  EXPECT_EQ(r["api"], "object");
  EXPECT_EQ(r["invoke"], "function");
  EXPECT_EQ(r["listen"], "function");
  EXPECT_EQ(r["init"], "object");
  EXPECT_EQ(r["frozen"], true);
  EXPECT_EQ(r["href"], "fw://localhost/index.html");
  const std::string& key = h.app.core()->dispatcher.invoke_key();
  // Searching the whole dump covers each string-valued global of the window, since the page
  // collected them in `strings`.
  EXPECT_EQ(r.dump().find(key), std::string::npos);
  EXPECT_EQ(h.reports[1].dump().find(key), std::string::npos) << h.reports[1].dump();
}

// Promise.all keeps the order of the calls whatever the order of the answers, so the expected
// array matches by position. The page compares the 1 MiB string itself and reports just true,
// which keeps a failure message readable.
TEST(framework_webview, InvokeRoundTripsValuesAndErrorTexts) {
  const std::string big(1 << 20, 'x');
  Harness h({{"/index.html", R"(<script>
    var big = 'x'.repeat(1 << 20);
    var value = { n: 1, f: 1.5, neg: -3, s: "وبرو \"q\" \\ \n", a: [null, true, false], o: { k: {} } };
    Promise.all([
      settle(__FW__.core.invoke('echo', { v: value })),
      settle(__FW__.core.invoke('echo', { v: big })).then(function (r) { return r.value === big; }),
      settle(__FW__.core.invoke('echo_async', { v: 7 })),
      settle(__FW__.core.invoke('fail')),
      settle(__FW__.core.invoke('need_text', { text: 5 })),
      settle(__FW__.core.invoke('need_text', {})),
      settle(__FW__.core.invoke('unhandled')),
      settle(__FW__.core.invoke('not_in_table')),
      settle(__FW__.core.invoke('plugin:app|name')),
      settle(__FW__.core.invoke('plugin:window|title')),
      settle(__FW__.core.invoke('plugin:window|set_size', { width: 1 })),
      settle(__FW__.core.invoke('need_text', new Uint8Array([1, 2, 3]))),
      settle(__FW__.core.invoke('drop')),
      document.characterSet,  // local pages are read as UTF-8
    ]).then(report);
  </script>)"}});
  h.open("main", "/");  // "/" is served as /index.html
  ASSERT_TRUE(h.wait_reports(1));
  // The refusals come from different stages: `not_in_table` fails the access check, `unhandled`
  // passes it but no handler takes it, `need_text` fails on its argument, and `fail` and `drop`
  // reach their handler. Each has its own text, so a change that reorders the stages shows up
  // here.
  const Json expected = Json::parse(R"([
    {"ok": true, "value": {"n": 1, "f": 1.5, "neg": -3, "s": "وبرو \"q\" \\ \n",
                           "a": [null, true, false], "o": {"k": {}}}},
    true,
    {"ok": true, "value": {"on_main": false, "v": 7}},
    {"ok": false, "value": "it went wrong: \"quoted\""},
    {"ok": false, "value": "invalid args `text` for command `need_text`: invalid type: integer `5`, expected a string"},
    {"ok": false, "value": "invalid args `text` for command `need_text`: command need_text missing required key text"},
    {"ok": false, "value": "Command unhandled not found"},
    {"ok": false, "value": "Command not_in_table not allowed by ACL"},
    {"ok": true, "value": "framework-test"},
    {"ok": true, "value": "t-main"},
    {"ok": false, "value": "Command plugin:window|set_size not allowed by ACL"},
    {"ok": false, "value": "invalid args `text` for command `need_text`: command need_text expected a value for key text but the IPC call used a bytes payload"},
    {"ok": false, "value": "Command drop ended without an answer"},
    "UTF-8"
  ])");
  EXPECT_EQ(h.reports[0], expected);
}

TEST(framework_webview, ForgedKeyGetsNoReplyAndOneStderrLine) {
  Harness h({{"/index.html", R"(<script>
    window.webkit.messageHandlers.fw.postMessage({ cmd: 'echo', args: { v: 1 }, key: 'forged-key' })
      .then(function (r) { return typeof r; }, function (e) { return 'rejected'; })
      .then(function (forged) {
        // Sent after the forged message: its answer proves the first was processed.
        return __FW__.core.invoke('echo', { v: 2 }).then(function (v) { report({ forged: forged, v: v }); });
      });
  </script>)"}});
  // Capturing starts before the window opens, so output from the whole load is included.
  testing::internal::CaptureStderr();
  h.open("main", "index.html");
  // The outcome is kept and the capture ended before asserting; an assertion in between would
  // return with stderr still captured.
  const bool got = h.wait_reports(1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(got);
  // No envelope: the framework never answered; WebKit's own default reply is undefined.
  EXPECT_EQ(h.reports[0], Json({{"forged", "undefined"}, {"v", 2}}));
  // The single "echo" is the page's own call. A forged one that got through would put a second in
  // front of it.
  EXPECT_EQ(h.handled, (std::vector<std::string>{"echo", "report"}));
  std::size_t lines = 0;
  // Counts the tag rather than all lines, so messages that WebKit or GTK print to stderr do not
  // matter.
  for (std::size_t at = err.find("[framework]"); at != std::string::npos;
       at = err.find("[framework]", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << err;
  EXPECT_EQ(err.find("forged-key"), std::string::npos);
  EXPECT_EQ(err.find(h.app.core()->dispatcher.invoke_key()), std::string::npos);
}

TEST(framework_webview, RefusedWindowGetsTheAclText) {
  Harness h({{"/index.html", R"(<script>
    settle(__FW__.core.invoke('echo', { v: 1 })).then(function (r) {
      // The refused window cannot report either; a granted window relays for it.
      window.__RESULT__ = r;
    });
  </script>)"}});
  // The page is local and `echo` is granted to local pages, so the refusal can come only from the
  // label, which matches no window pattern.
  fw::Window outsider = h.open("outsider", "index.html");
  Json result;
  // The window may not report, so its result is polled by script. Until the call settles the
  // script yields the text "null", which parses to a non-object, and another round follows.
  ASSERT_TRUE(h.pump_until([&] {
    (void)outsider.with_webview([&](WebKitWebView* webview) {
      webkit_web_view_evaluate_javascript(
          webview, "JSON.stringify(window.__RESULT__ || null)", -1, nullptr, nullptr, nullptr,
          [](GObject* obj, GAsyncResult* res, gpointer data) {
            auto* out = static_cast<Json*>(data);
            auto value = support::GRef<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(obj), res, nullptr));
            // A failed evaluation leaves the result as it was, and the next round asks again.
            if (!value) return;
            // The returned string is owned by the caller, so it goes straight into an owner that
            // frees it. Parsing without exceptions matters because this callback is called from C
            // code.
            support::GUnique<char> text(jsc_value_to_string(value.get()));
            *out = Json::parse(text.get(), nullptr, false);
          },
          &result);
    });
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    return result.is_object();
  }));
  EXPECT_EQ(result, Json({{"ok", false}, {"value", "Command echo not allowed by ACL"}}));
  EXPECT_EQ(h.handled, std::vector<std::string>{});
}

TEST(framework_webview, RemoteOriginIsTheCurrentAddress) {
  Harness h({{"/index.html", "<p>local</p>"}});
  fw::Window w = h.open("main", "index.html");
  const char* page = R"(<script>
    Promise.all([settle(__FW__.core.invoke('remote_only')), settle(__FW__.core.invoke('echo', { v: 1 }))])
      .then(report);
  </script>)";
  // Runs at once on the main thread.
  bool ran = false;
  ASSERT_TRUE(w.with_webview([&](WebKitWebView* webview) {
    ran = true;
    // The last argument becomes the document's address without anything being fetched from it. The
    // window keeps its label, so only the origin changes between the local page and this one.
    webkit_web_view_load_html(webview, (std::string(kHelpers) + page).c_str(),
                              "https://app.test/some/path?q=1");
  }));
  EXPECT_TRUE(ran);
  ASSERT_TRUE(h.wait_reports(1));
  EXPECT_EQ(h.reports[0], Json::parse(R"([{"ok": true, "value": 1},
    {"ok": false, "value": "Command echo not allowed by ACL"}])"));
}

// A refused page that sends its window to an address that fails to load keeps running
// while WebKit loads the error page for that address: its calls are still its own.
TEST(framework_webview, LeavingPageIsJudgedByItsOwnAddress) {
  Harness h({{"/index.html", "<p>local</p>"}});
  fw::Window w = h.open("main", "index.html");
  // An error becomes an empty string, which matches none of the addresses waited for, so the wait
  // simply goes on.
  auto address = [&] {
    auto url = w.current_url();
    return url ? *url : std::string();
  };
  ASSERT_TRUE(h.pump_until([&] { return address().starts_with("fw://localhost/"); }));
  // A missing local page would be judged local, a host that does not resolve remote.
  for (const std::string target : {"fw://localhost/missing.html", "https://app.test/"}) {
    SCOPED_TRACE(target);
    const std::string page = R"(<script>
      function burst() {
        for (var i = 0; i < 20; i++) {
          __FW__.core.invoke('echo', { v: 1 }).catch(function () {});
          __FW__.core.invoke('remote_only').catch(function () {});
        }
      }
      addEventListener('pagehide', burst);
      setInterval(burst, 0);
      setTimeout(function () { location.href = ')" +
                             target +
                             R"('; }, 30);
    </script>)";
    // Whether calls overlap the change of address depends on timing, so each target gets several
    // rounds.
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(w.with_webview([&](WebKitWebView* webview) {
        webkit_web_view_load_html(webview, page.c_str(), "https://evil.test/");
      }));
      // The wait for the page's own address has to come first. From the second round on the window
      // still shows the target left by the round before, so waiting for the target alone would
      // succeed before the new page had run.
      ASSERT_TRUE(h.pump_until([&] { return address() == "https://evil.test/"; }));
      ASSERT_TRUE(h.pump_until([&] { return address() == target; }, 10)) << address();
      // Runs the loop a little longer, so that calls still queued when the address changed are
      // handled before the counts are taken.
      const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      h.pump_until([&] { return std::chrono::steady_clock::now() > settle; });
    }
  }
  // Granted only to local pages and to https://app.test respectively.
  EXPECT_EQ(std::count(h.handled.begin(), h.handled.end(), "echo"), 0);
  EXPECT_EQ(std::count(h.handled.begin(), h.handled.end(), "remote_only"), 0);
}

// What a command learns as its caller's address is the calling document's, also while
// WebKit loads an error page for the address that document left for.
TEST(framework_webview, CallersAddressIsItsDocumentsWhileItLeaves) {
  Harness h({{"/index.html", "<p>local</p>"}});
  fw::Window w = h.open("main", "index.html");
  const std::string page = R"(<script>
    setInterval(function () {
      for (var i = 0; i < 20; i++) __FW__.core.invoke('where').catch(function () {});
    }, 0);
    setTimeout(function () { location.href = 'https://app.test/'; }, 30);
  </script>)";
  ASSERT_TRUE(h.pump_until([&] { return w.current_url().has_value(); }));
  ASSERT_TRUE(w.with_webview([&](WebKitWebView* webview) {
    webkit_web_view_load_html(webview, page.c_str(), "https://other.test/");
  }));
  ASSERT_TRUE(
      h.pump_until([&] { return w.current_url() && *w.current_url() == "https://app.test/"; }));
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  h.pump_until([&] { return std::chrono::steady_clock::now() > settle; });
  // Without this the comparison below would hold trivially as 0 == 0 if no call had arrived.
  ASSERT_FALSE(h.addresses.empty());
  EXPECT_EQ(std::count(h.addresses.begin(), h.addresses.end(), "https://other.test/"),
            static_cast<std::ptrdiff_t>(h.addresses.size()));
}

// Child frames get no page API; a cross-origin one cannot reach its parent's, and what it
// posts to the channel itself lacks the key.
TEST(framework_webview, ChildFramesHaveNoPageApi) {
  // The text is also pasted into a double-quoted src attribute as a data: address, so it must
  // contain no double quote, nor a `#`, which would begin the fragment and cut the script short.
  const std::string child = R"(<script>
    var facts = { api: typeof window.__FW__, channel: !!(window.webkit && window.webkit.messageHandlers &&
                                                          window.webkit.messageHandlers.fw) };
    try { facts.parent = typeof parent.__FW__; } catch (e) { facts.parent = 'blocked'; }
    if (facts.channel) {
      window.webkit.messageHandlers.fw.postMessage({ cmd: 'echo', args: { v: 'child' } });
    }
    parent.postMessage(facts, '*');
  </script>)";
  // Reports once both frames have posted their facts. The data: frame has an opaque origin, so
  // reading its parent's properties throws and it sends 'blocked'.
  Harness h({{"/index.html", R"(<script>
    var got = [];
    addEventListener('message', function (e) {
      got.push(e.data);
      if (got.length === 2) report(got);
    });
  </script>
  <iframe src="frame.html"></iframe>
  <iframe src="data:text/html,)" +
                                 child + R"("></iframe>)"},
             {"/frame.html", child}});
  testing::internal::CaptureStderr();
  h.open("main", "index.html");
  const bool got = h.wait_reports(1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(got);
  // The frames may finish in either order, so their facts are compared without regard to it.
  std::multiset<std::string> seen;
  for (const Json& facts : h.reports[0]) seen.insert(facts.dump());
  // The same-origin frame could use its parent's page API; the page API is the parent's then,
  // and so is the origin the call is judged by.
  EXPECT_EQ(seen, (std::multiset<std::string>{
                      R"({"api":"undefined","channel":true,"parent":"object"})",
                      R"({"api":"undefined","channel":true,"parent":"blocked"})"}));
  // Neither child's `echo` reached the handler; the one command is the parent's report.
  EXPECT_EQ(h.handled, std::vector<std::string>{"report"});
  EXPECT_NE(err.find("[framework] dropped a page message"), std::string::npos) << err;
}

TEST(framework_webview, HostEventReachesListenersInTwoWebviews) {
  Harness h({{"/listen.html", R"(<script>
    __FW__.event.listen('test://ping', function (e) {
      report({ got: e.payload, event: e.event });
    }).then(function (off) { report('listening'); });
  </script>)"}});
  h.open("main", "listen.html");
  h.open("second", "listen.html");
  // Both pages must have registered before the event is emitted, or a late listener would miss it.
  ASSERT_TRUE(h.wait_reports(2));
  EXPECT_EQ(h.reports, (std::vector<Json>{"listening", "listening"}));
  // From another thread, as an update download does.
  std::thread([app = h.app] { EXPECT_TRUE(app.emit("test://ping", {{"n", 1}})); }).join();
  // The join above blocked the main thread, so emit had to return without help from the loop; the
  // pages' reports are collected here.
  ASSERT_TRUE(h.wait_reports(4));
  const Json got = {{"got", {{"n", 1}}}, {"event", "test://ping"}};
  EXPECT_EQ(h.reports[2], got);
  EXPECT_EQ(h.reports[3], got);
  EXPECT_FALSE(h.app.emit("bad name", nullptr));
}

TEST(framework_webview, UnlistenStopsDelivery) {
  Harness h({{"/index.html", R"(<script>
    var count = 0;
    __FW__.event.listen('test://once', function () { count++; }).then(function (off) {
      return __FW__.event.emit('test://once', 1).then(function () { return off(); });
    }).then(function () {
      return __FW__.event.emit('test://once', 2);
    }).then(function () {
      setTimeout(function () { report(count); }, 300);
    });
  </script>)"}});
  h.open("main", "index.html");
  ASSERT_TRUE(h.wait_reports(1));
  // 0 would mean the first event was lost, 2 that the listener outlived off(). The page's 300 ms
  // delay gives a wrongly delivered second event time to be counted.
  EXPECT_EQ(h.reports[0], 1);
}

TEST(framework_webview, WorkerRequestsRunOnTheMainThreadInOrder) {
  Harness h({{"/index.html", "<p>hi</p>"}});
  fw::Window w = h.open("main", "index.html");
  // A plain vector written on the main thread and read by the worker. That works because the
  // worker reads it after current_url() has returned, and that query is answered after the earlier
  // requests have run.
  std::vector<int> order;
  std::atomic<bool> off_main_seen{false};
  std::atomic<bool> finished{false};
  std::string url_from_worker;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      // `i` is captured by value because the closure may run after the loop has moved on.
      EXPECT_TRUE(w.with_webview([&, i](WebKitWebView* webview) {
        EXPECT_TRUE(webview != nullptr);
        if (!fw::is_main_thread()) off_main_seen = true;
        order.push_back(i);
      }));
      EXPECT_TRUE(w.set_size(400 + i, 300));
    }
    // A query waits for its answer, after the requests made before it.
    auto url = w.current_url();
    EXPECT_TRUE(url);
    if (url) url_from_worker = *url;
    EXPECT_EQ(order.size(), 20u);
    // Building from a worker waits for the outcome as well, so the second attempt sees the first
    // window and is refused for its label.
    auto built = h.app.build_window({.label = "worker-1", .external = false, .url = "index.html"});
    EXPECT_TRUE(built);
    auto again = h.app.build_window({.label = "worker-1", .external = false, .url = "index.html"});
    EXPECT_FALSE(again);
    if (!again) {
      EXPECT_EQ(again.error(), "a window with label `worker-1` already exists");
    }
    finished = true;
  });
  // The loop must be pumped while the worker runs, because its queries wait for the main thread.
  // Joining first would block both threads for good.
  ASSERT_TRUE(h.pump_until([&] { return finished.load(); }));
  worker.join();
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(off_main_seen);
  EXPECT_TRUE(url_from_worker.starts_with("fw://localhost/index.html")) << url_from_worker;
  EXPECT_TRUE(h.app.get_window("worker-1"));
}

TEST(framework_webview, CloseOnTheMainThreadIsQueued) {
  Harness h({{"/index.html", "<p>hi</p>"}});
  fw::Window w = h.open("main", "index.html");
  fw::Window keep = h.open("second", "index.html");  // keeps the loop alive
  std::vector<fw::WindowEvent::Kind> events;
  ASSERT_TRUE(w.on_window_event([&](const fw::WindowEvent& e) { events.push_back(e.kind); }));
  ASSERT_TRUE(w.close());
  // Still there until the loop takes the request.
  EXPECT_TRUE(h.app.get_window("main"));
  // Answered on the main thread while the close request is still waiting, so the window can still
  // give its title.
  auto title = w.title();
  ASSERT_TRUE(title);
  EXPECT_EQ(*title, "t-main");
  ASSERT_TRUE(h.pump_until([&] { return !h.app.get_window("main"); }));
  EXPECT_EQ(events, std::vector<fw::WindowEvent::Kind>{fw::WindowEvent::Kind::Destroyed});
  // The handle outlives its window: calls through it return an error naming the label, for queries
  // and for requests alike.
  auto gone = w.current_url();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "window `main` no longer exists");
  for (const auto& request : {w.show(), w.navigate("fw://localhost/index.html")}) {
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error(), "window `main` no longer exists");
  }
  EXPECT_EQ(h.app.windows().size(), 1u);
}

TEST(framework_webview, CentringWaitsForTheRequestedSize) {
  Harness h({{"/index.html", "<p>hi</p>"}});
  fw::Window w = h.open("main", "index.html");
  // The position is compared later, and it means little until the window is on the screen.
  ASSERT_TRUE(h.pump_until([&] { return gtk_widget_get_mapped(w.core()->window); }));
  // Asked together, as the window command does: the resize is not yet carried out when
  // the centring is requested.
  ASSERT_TRUE(w.set_size(500, 300));
  ASSERT_TRUE(w.center());
  GtkWindow* gtk = GTK_WINDOW(w.core()->window);
  GdkRectangle area;
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
  // With a work area of 1920x1080 at 0,0 the target is x = 710, y = 390. Centring by an older size
  // of, say, 800x600 would give 560, 240, far outside the tolerance.
  const int want_x = area.x + (area.width - 500) / 2, want_y = area.y + (area.height - 300) / 2;
  // The window manager applies size and position in its own time, so both are polled. The size
  // must match exactly, while the position may be off by two pixels.
  EXPECT_TRUE(h.pump_until(
      [&] {
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(gtk, &x, &y);
        gtk_window_get_size(gtk, &width, &height);
        return width == 500 && height == 300 && std::abs(x - want_x) <= 2 &&
               std::abs(y - want_y) <= 2;
      },
      10));
}

TEST(framework_webview, LabelsAreValidated) {
  Harness h({{"/index.html", "<p>hi</p>"}});
  for (const char* bad : {"", "has space", "dot.ted", "ümlaut"}) {
    auto w = h.app.build_window({.label = bad, .external = false, .url = "index.html"});
    EXPECT_FALSE(w) << bad;
  }
  // One label that uses each accepted kind of character: both letter cases, digits and the marks
  // `-`, `_`, `/` and `:`.
  EXPECT_TRUE(h.app.build_window({.label = "a-Z_0/9:x", .external = false, .url = "index.html"}));
}

TEST(framework_webview_loop, ExitsWhenTheLastWindowClosesAfterSetupRanOnce) {
  // fw::run ends the process, so it runs in the child process of an exit test. Code 90 separates a
  // failed build from a wrong exit code.
  EXPECT_EXIT(
      {
        fw::Context context;
        int setups = 0;
        auto app = fw::AppBuilder(std::move(context))
                       .setup([&](fw::App& a) -> fw::Status {
                         ++setups;
                         if (!a.windows().empty()) return support::fail("a window existed");
                         auto w = a.build_window({.label = "only", .external = false, .url = "x"});
                         if (!w) return support::fail(w.error());
                         // Closing from within setup requests the end of the only window before
                         // the loop has carried anything out; the process must still end normally
                         // with 0.
                         return w->close();
                       })
                       .build();
        if (!app) std::_Exit(90);
        fw::run(*app);
      },
      testing::ExitedWithCode(0), "");
}

// From here on getrandom fails in this process; exits with 91 when no filter can be set.
void fail_getrandom() {
  // Loads the system call number and compares it. On getrandom the jump is 0 and the next
  // instruction returns EIO; for other calls it skips one instruction and allows them.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // An unprivileged process may install a filter only after giving up new privileges, so the order
  // matters. The filter cannot be removed again, so call this only in the child of a death test.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    std::_Exit(91);
}

// The builder's defaults come first: the invoke key exists before any context is given, and
// a random source that fails then is fatal.
TEST(framework_webview_loop, InvokeKeyIsMadeBeforeTheContext) {
  // The death must come from the constructor. If it returned, the child would exit with 92 and
  // without the message, and the test would fail.
  EXPECT_DEATH(
      {
        fail_getrandom();
        fw::AppBuilder builder;
        std::_Exit(92);
      },
      "could not read the random source for the invoke key");
  // The counterpart with a working random source: a context handed over after construction is the
  // one the application keeps.
  EXPECT_EXIT(
      {
        fw::AppBuilder builder;
        fw::Context context;
        context.package_info.name = "late";
        auto app = builder.context(std::move(context)).build();
        std::_Exit(app && app->context().package_info.name == "late" ? 0 : 93);
      },
      testing::ExitedWithCode(0), "");
}

TEST(framework_webview_loop, RequestedExitCodeAndSetupFailure) {
  // No window is opened, so the exit comes from the request alone. The detached thread holds its
  // own copy of the App, since setup may return before it runs.
  EXPECT_EXIT(
      {
        auto app = fw::AppBuilder(fw::Context{})
                       .setup([](fw::App& a) -> fw::Status {
                         std::thread([a] { (void)a.request_exit(3); }).detach();
                         return {};
                       })
                       .build();
        if (!app) std::_Exit(90);
        fw::run(*app);
      },
      testing::ExitedWithCode(3), "");
  // A failed build would exit with 90 but without this text, so the match shows that the error
  // came from setup.
  EXPECT_DEATH(
      {
        auto app = fw::AppBuilder(fw::Context{})
                       .setup([](fw::App&) -> fw::Status { return support::fail("boom"); })
                       .build();
        if (!app) std::_Exit(90);
        fw::run(*app);
      },
      "Failed to setup app: boom");
}

}  // namespace
