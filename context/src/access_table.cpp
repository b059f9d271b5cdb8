// The command access table, the resolved form of the manifests: the application's twenty
// commands and the framework commands of the default sets, each with the same four grants.
#include "context/access_table.h"

#include <vector>

#include "calvory/platform_settings.h"
#include "framework/app.h"

namespace calvory::context {

namespace {

using Names = std::vector<std::string_view>;

struct GroupKeys {
  std::string_view group;
  Names commands;
};

const Names& app_keys() {
  static const Names kKeys = {
      "lirn_devtools",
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
      "tts_stop",
  };
  return kKeys;
}

// Pages may read state, use events, paths, images, menus and the tray, toggle maximize
// and the developer tools; nothing that moves, resizes, shows, hides, closes or creates a
// window or webview.
const std::vector<GroupKeys>& plugin_keys() {
  static const std::vector<GroupKeys> kKeys = {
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
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  return kKeys;
}

template <class T>
T compiled_or_fatal(support::Expected<T> result, std::string_view what, std::string_view source) {
  if (!result) {
    fw::fatal("access table: " + std::string(what) + " \"" + std::string(source) +
              "\" does not compile: " + result.error());
  }
  return std::move(result).value();
}

// Each grant compiles its own patterns: nothing is shared between grants or keys.
fw::CommandGrant grant(fw::OriginRule origin) {
  fw::CommandGrant g;
  g.origin = std::move(origin);
  for (const auto window : kGrantedWindows)
    g.windows.push_back(
        compiled_or_fatal(fw::GlobPattern::compile(window), "window pattern", window));
  return g;
}

std::vector<fw::CommandGrant> grants(const std::array<std::string, 3>& remotes) {
  std::vector<fw::CommandGrant> out;
  out.reserve(1 + remotes.size());
  out.push_back(grant(fw::OriginRule::local()));
  for (const auto& source : remotes)
    out.push_back(grant(compiled_or_fatal(fw::OriginRule::remote(source), "origin", source)));
  return out;
}

}  // namespace

std::span<const std::string> granted_command_keys() {
  static const std::vector<std::string> kAll = [] {
    std::vector<std::string> keys(app_keys().begin(), app_keys().end());
    for (const auto& [group, commands] : plugin_keys())
      for (const auto command : commands)
        keys.push_back("plugin:" + std::string(group) + "|" + std::string(command));
    return keys;
  }();
  return kAll;
}

std::array<std::string, 3> remote_origin_sources() {
  using namespace calvory::platform;
  return {"https://" + std::string(kAppHost), "https://" + std::string(kSecondHost),
          "https://*." + std::string(kDomain)};
}

fw::CommandAccessTable command_access_table() {
  return command_access_table(remote_origin_sources());
}

fw::CommandAccessTable command_access_table(const std::array<std::string, 3>& remotes) {
  fw::CommandAccessTable table;
  for (const auto& key : granted_command_keys()) table.allowed.emplace(key, grants(remotes));
  table.app_manifest_present = true;  // the manifests hold the application's own
  return table;
}

}  // namespace calvory::context
