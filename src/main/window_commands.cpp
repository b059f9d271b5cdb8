#include "main/window_commands.h"

#include <algorithm>

#include "common/start_address.h"
#include "common/text.h"
#include "scripts/desktop_bridge_script.h"
#include "weburl/url.h"

namespace calvory {

namespace {

constexpr std::size_t kMaxLabelLength = 48;

bool label_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Results of the requests whose outcome the reply does not depend on are dropped here.
void ignore(const fw::Status&) {}

}  // namespace

double clamp_size(double value, double lower, double upper) {
  return std::min(upper, std::max(lower, value));
}

WindowSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
  return {clamp_size(width.value_or(1280), 320, 7680), clamp_size(height.value_or(800), 240, 4320)};
}

WindowSize open_window_size(std::optional<double> width, std::optional<double> height) {
  return {clamp_size(width.value_or(1280), 480, 7680), clamp_size(height.value_or(800), 360, 4320)};
}

std::string window_label(std::optional<std::string_view> label) {
  std::string kept;
  // Bytes of multi-byte UTF-8 characters are all >= 0x80, so they drop out here as whole
  // characters.
  for (char c : label.value_or("")) {
    if (!label_char(c)) continue;
    kept += c;
    if (kept.size() == kMaxLabelLength) break;
  }
  return kept.empty() ? std::string("vebro-game") : kept;
}

std::string open_window_init_script(std::string_view panel_address,
                                    std::string_view bridge_script) {
  std::string script = "window.__VB_PANEL_URL=";
  script += quote_js_string(panel_address);
  script += ";\n";
  script += bridge_script;
  return script;
}

fw::Expected<std::string> open_window_address(std::string_view url) {
  auto address = address_on_host_of(url, builtin_start_address());
  if (address) return std::move(*address);
  switch (address.error()) {
    case HostAddressFault::kBadBase:
      return support::fail("vebro_open_window: no panel address");
    case HostAddressFault::kBadAddress:
      return support::fail("vebro_open_window: bad address");
    case HostAddressFault::kForeign:
      break;
  }
  return support::fail("vebro_open_window: foreign host refused");
}

fw::WindowAttributes open_window_attributes(std::string address, WindowSize size, std::string label,
                                            std::optional<std::string> title) {
  fw::WindowAttributes attrs;
  attrs.label = std::move(label);
  attrs.external = true;
  attrs.url = std::move(address);
  attrs.title = title ? std::move(*title) : std::string(kDefaultWindowTitle);
  attrs.width = size.width;
  attrs.height = size.height;
  attrs.maximized = false;
  attrs.focused = true;
  attrs.drag_drop_handler = true;
  const auto panel = weburl::Url::parse(builtin_start_address());
  attrs.init_scripts = {open_window_init_script(panel ? panel->href() : builtin_start_address(),
                                                scripts::desktop_bridge_script())};
  return attrs;
}

fw::Status vebro_window_ctl(const fw::Window& window, std::string_view op,
                            std::optional<double> width, std::optional<double> height) {
  if (op == "size") {
    const WindowSize size = window_ctl_size(width, height);
    ignore(window.set_fullscreen(false));
    ignore(window.unmaximize());
    SUPPORT_TRY(window.set_size(size.width, size.height));
    ignore(window.center());
    return {};
  }
  if (op == "close") return window.close();
  if (op == "front") {
    ignore(window.show());
    return window.set_focus();
  }
  if (op == "framed") return window.set_decorations(true);
  if (op == "frameless") return window.set_decorations(false);
  if (op == "maximize") return window.maximize();
  if (op == "fullscreen") return window.set_fullscreen(true);
  return support::fail("vebro_window_ctl: unknown op");
}

fw::Status vebro_open_window(const fw::App& app, std::string_view url, std::optional<double> width,
                             std::optional<double> height, std::optional<std::string> label,
                             std::optional<std::string> title) {
  auto address = open_window_address(url);
  if (!address) return support::fail(address.error());
  std::string name = window_label(label);
  // An open window keeps its page, size and title; it only comes to the front.
  if (auto existing = app.get_window(name)) {
    ignore(existing->show());
    ignore(existing->set_focus());
    return {};
  }
  auto built = app.build_window(open_window_attributes(
      std::move(*address), open_window_size(width, height), std::move(name), std::move(title)));
  if (!built) return support::fail(built.error());
  ignore(built->set_focus());
  return {};
}

void cmd_vebro_window_ctl(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto window = fw::arg_window(invocation);
  if (!window) return resolver.reject(window.error());
  auto op = fw::arg_string(invocation, "op");
  if (!op) return resolver.reject(op.error());
  auto width = fw::arg_opt_f64(invocation, "width");
  if (!width) return resolver.reject(width.error());
  auto height = fw::arg_opt_f64(invocation, "height");
  if (!height) return resolver.reject(height.error());
  resolver.reply(vebro_window_ctl(*window, *op, *width, *height));
}

void cmd_vebro_open_window(fw::Invocation& invocation) {
  const fw::Resolver& resolver = invocation.resolver;
  auto url = fw::arg_string(invocation, "url");
  if (!url) return resolver.reject(url.error());
  auto width = fw::arg_opt_f64(invocation, "width");
  if (!width) return resolver.reject(width.error());
  auto height = fw::arg_opt_f64(invocation, "height");
  if (!height) return resolver.reject(height.error());
  auto label = fw::arg_opt_string(invocation, "label");
  if (!label) return resolver.reject(label.error());
  auto title = fw::arg_opt_string(invocation, "title");
  if (!title) return resolver.reject(title.error());
  resolver.reply(vebro_open_window(invocation.app, *url, *width, *height, std::move(*label),
                                   std::move(*title)));
}

}  // namespace calvory
