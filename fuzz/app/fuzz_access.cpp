// The access check on the application's real table against a brute-force reference written
// from the table's description: 112 keys, each granted to local pages and to https pages of
// the app host, the second host and any subdomain of the platform domain, shown in a window
// labelled main, vebro-battle-* or private-*. Random keys, labels and addresses must get
// exactly the grants the reference gives, and nothing outside the table is ever granted.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "calvory/platform_settings.h"
#include "context/access_table.h"
#include "fuzz_support.h"
#include "weburl/url.h"

namespace {

namespace platform = calvory::platform;

std::set<std::string, std::less<>> granted_keys() {
  std::set<std::string, std::less<>> keys = {"lirn_devtools",
                                             "lirn_private_window",
                                             "lirn_set_options",
                                             "vebro_app_ready",
                                             "vebro_gate_open",
                                             "vebro_gate_show",
                                             "vebro_open_app_window",
                                             "vebro_open_window",
                                             "vebro_signin_forget",
                                             "vebro_signin_forget_here",
                                             "vebro_signin_mint",
                                             "vebro_signin_share",
                                             "vebro_signin_state",
                                             "vebro_update_begin",
                                             "vebro_update_chunk",
                                             "vebro_update_install",
                                             "vebro_window_ctl",
                                             "tts_available",
                                             "tts_speak",
                                             "tts_stop"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "framework_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}}};
  for (const auto& [group, commands] : groups)
    for (const auto& command : commands) keys.insert("plugin:" + group + "|" + command);
  if (keys.size() != 112) fuzz::broken("reference key list is not 112 keys long");
  return keys;
}

const fw::CommandAccessTable& real_table() {
  static const fw::CommandAccessTable table = calvory::context::command_access_table();
  return table;
}

const std::array<std::string, 3>& remote_sources() {
  static const std::array<std::string, 3> sources = {
      "https://" + std::string(platform::kAppHost), "https://" + std::string(platform::kSecondHost),
      "https://*." + std::string(platform::kDomain)};
  return sources;
}

bool window_granted(std::string_view label) {
  return label == "main" || label.starts_with("vebro-battle-") || label.starts_with("private-");
}

// Grant numbers 0 (local) to 3 (subdomains), in table order.
std::vector<int> reference(std::string_view key, std::string_view window, bool local,
                           std::string_view address) {
  static const auto keys = granted_keys();
  if (!keys.contains(key) || !window_granted(window)) return {};
  if (local) return {0};
  auto url = weburl::Url::parse(address);
  // The rules name no port: only the scheme's own (written or not) is on the platform.
  if (!url || url->protocol() != "https:" || !url->port().empty()) return {};
  const std::string host = url->hostname();
  std::vector<int> out;
  if (host == platform::kAppHost) out.push_back(1);
  if (host == platform::kSecondHost) out.push_back(2);
  if (host.ends_with("." + std::string(platform::kDomain))) out.push_back(3);
  return out;
}

std::vector<int> grant_numbers(const std::vector<fw::CommandGrant>& grants) {
  std::vector<int> out;
  for (const auto& g : grants) {
    if (g.origin.kind == fw::OriginRule::Kind::Local) {
      out.push_back(0);
      continue;
    }
    const auto& sources = remote_sources();
    const auto at = std::find(sources.begin(), sources.end(), g.origin.source);
    if (at == sources.end()) fuzz::broken("a grant with a rule outside the table", g.origin.source);
    out.push_back(static_cast<int>(at - sources.begin()) + 1);
  }
  return out;
}

std::string describe(std::string_view key, std::string_view window, std::string_view webview,
                     bool local, std::string_view address) {
  return "key=" + std::string(key) + " window=" + std::string(window) +
         " webview=" + std::string(webview) +
         (local ? " local" : " remote=" + std::string(address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(fuzz::as_text(data, size), 4);
  const std::string key(f[0]), window(f[1]), webview(f[2]), address(f[3]);
  const bool local = address.empty();
  const fw::CallOrigin origin =
      local ? fw::CallOrigin::make_local() : fw::CallOrigin::make_remote(address);

  const auto got = fw::resolve_access(real_table(), key, window, webview, origin);
  const std::vector<int> want = reference(key, window, local, address);
  // The table's grants carry no webview patterns: the window label alone decides.
  if (!got) {
    fuzz::expect(want.empty(), "a call the table grants is refused",
                 describe(key, window, webview, local, address));
    return 0;
  }
  fuzz::expect(!got->empty(), "an empty grant list instead of a refusal");
  fuzz::expect(grant_numbers(*got) == want, "grants differ from the table",
               describe(key, window, webview, local, address));
  return 0;
}
