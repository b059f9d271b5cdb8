#include "main/setup.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "common/text.h"
#include "weburl/url.h"

namespace calvory {

namespace {

bool begins_with_http(std::string_view address) {
  return address.starts_with("http");
}

}  // namespace

std::string boot_language(const EnvReader& env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = env_text(env, name);
    if (!value) continue;
    const std::string_view head = std::string_view(*value).substr(0, value->find_first_of("_.-@"));
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(head.data(), static_cast<int32_t>(head.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    if (lower.size() == 2) return lower;
  }
  return {};
}

std::string main_init_script(std::string_view start_address, std::string_view boot_language,
                             std::string_view bridge_script) {
  std::string script = "window.__VB_PANEL_URL=";
  script += quote_js_string(start_address);
  script += ";\nwindow.__VB_BOOT_LANG=";
  script += quote_js_string(boot_language);
  script += ";\n";
  script += bridge_script;
  return script;
}

std::optional<std::string> permission_host(std::string_view start_address) {
  const auto parsed = weburl::Url::parse(start_address);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return parsed->hostname();
}

fw::Expected<fw::WindowAttributes> main_window_attributes(std::string title,
                                                          std::string_view window_address,
                                                          std::string init_script) {
  fw::WindowAttributes attrs;
  attrs.label = "main";
  if (begins_with_http(window_address)) {
    const auto parsed = weburl::Url::parse(window_address);
    if (!parsed) return support::fail("invalid start address");
    attrs.external = true;
    attrs.url = parsed->href();
  } else {
    attrs.external = false;
    attrs.url = "index.html";
  }
  attrs.title = std::move(title);
  attrs.width = 1280;
  attrs.height = 800;
  attrs.min_width = 480;
  attrs.min_height = 360;
  attrs.maximized = true;
  attrs.visible = true;
  // Drag and drop is left to the page and the webview.
  attrs.drag_drop_handler = false;
  attrs.init_scripts = {std::move(init_script)};
  return attrs;
}

}  // namespace calvory
