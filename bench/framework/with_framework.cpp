// The same page loop through the framework: page API, key check, access check, routing
// and a no-op command of the application.
#include <cstdio>

#include <glib.h>
#include "bench_page.h"

#include "framework/app.h"

namespace {

// Serves the page from memory and times its commands where the framework hands them to the
// application. main grants the commands to local pages in one window; setup opens that window with
// send and finish laid over the framework's invoke, followed by the shared loop. The handler
// stores each arrival and resolves it with null, which lets the page send the next, until done
// prints the figures and ends the process.
bench::Clock g_clock;

class OnePage final : public fw::AssetProvider {
 public:
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    if (key != "/index.html") return std::nullopt;
    const std::string_view page = "<p>bench</p>";
    return std::vector<std::uint8_t>(page.begin(), page.end());
  }
  void iterate(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
  std::optional<std::vector<std::string>> csp_hashes(std::string_view) const override {
    return std::nullopt;
  }
};

}  // namespace

int main() {
  fw::Context context;
  context.assets = std::make_unique<OnePage>();
  fw::CommandGrant grant;
  grant.origin = fw::OriginRule::local();
  // Has to match the label set in setup, or this grant does not cover the window.
  grant.windows = {*fw::GlobPattern::compile("main")};
  // Must list each command the page sends: noop, warm and big from the loop, done from finish.
  for (const char* key : {"noop", "warm", "big", "done"})
    context.command_access.allowed[key] = {grant};
  context.command_access.app_manifest_present = true;

  auto app =
      fw::AppBuilder(std::move(context))
          .invoke_handler([](fw::Invocation& inv) {
            if (inv.command != "done") {
              // Although the stamp is taken inside the handler, the gap between two arrivals still
              // spans one whole round trip, as in the bare program.
              g_clock.arrived(inv.command, g_get_monotonic_time());
              inv.resolver.resolve(nullptr);
              return true;
            }
            {
              // The comparison program parses all of standard output as JSON, so nothing else may
              // be printed there.
              std::printf("%s\n", g_clock.figures().c_str());
              std::fflush(stdout);
              std::_Exit(0);
            }
          })
          .setup([](fw::App& a) -> fw::Status {
            fw::WindowAttributes attrs;
            attrs.label = "main";
            attrs.external = false;
            attrs.url = "index.html";
            attrs.width = 400;
            attrs.height = 300;
            attrs.init_scripts = {
                "var send = function (cmd, args) { return __FW__.core.invoke(cmd, args); };\n"
                "var finish = function (r) { __FW__.core.invoke('done', { r: r }); };\n" +
                std::string(bench::kBenchLoop)};
            auto w = a.build_window(std::move(attrs));
            if (!w) return support::fail(w.error());
            return {};
          })
          .build();
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
    return 1;
  }
  fw::run(*app);
}
