// The eleven permission manifests, generated from compact command tables: every command
// gets "allow-<kebab>" (allows exactly it) and "deny-<kebab>" (denies exactly it).
#include "context/manifests.h"

#include <array>
#include <vector>

namespace calvory::context {

namespace {

constexpr std::array<std::string_view, 20> kAppCommands = {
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

using Names = std::vector<std::string_view>;

// One framework command group: the commands of its default set (in the set's order) and
// the commands outside it. The default sets let pages read state, use events, paths, images,
// menus and the tray, toggle maximize and the developer tools; nothing that moves, resizes,
// shows, hides, closes or creates a window or webview.
struct Group {
  std::string_view key;
  Names in_default;
  Names others;
};

// The references that make up the default set of "core", in order.
constexpr std::array<std::string_view, 9> kCoreDefault = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

const std::array<Group, 9>& groups() {
  static const std::array<Group, 9> kGroups = {{
      {"core:app",
       {"version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
        "remove_listener", "supports_multiple_windows"},
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"}},
      {"core:event", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"core:menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"},
       {}},
      {"core:path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"},
       {}},
      {"core:webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"}},
      {"core:window",
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "activity_name",
        "scene_identifier",   "internal_toggle_maximize"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
  }};
  return kGroups;
}

std::string kebab(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  for (const char c : command) out += c == '_' ? '-' : c;
  return out;
}

fw::CommandPermission allowing(std::string_view command) {
  fw::CommandPermission p;
  p.identifier = allow_permission(command);
  p.commands.allow.emplace_back(command);
  return p;
}

fw::CommandPermission denying(std::string_view command) {
  fw::CommandPermission p;
  p.identifier = deny_permission(command);
  p.commands.deny.emplace_back(command);
  return p;
}

void add_pair(fw::AclManifest& manifest, std::string_view command) {
  auto allow = allowing(command);
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  auto deny = denying(command);
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

fw::PermissionSet default_set(std::vector<std::string> permissions) {
  return {"default", "", std::move(permissions)};
}

}  // namespace

std::span<const std::string_view> app_commands() {
  return kAppCommands;
}

std::vector<DefaultCommands> default_commands() {
  std::vector<DefaultCommands> out;
  out.reserve(groups().size());
  for (const Group& group : groups()) out.push_back({group.key, group.in_default});
  return out;
}

std::string allow_permission(std::string_view command) {
  return kebab("allow-", command);
}
std::string deny_permission(std::string_view command) {
  return kebab("deny-", command);
}

fw::Manifests permission_manifests() {
  fw::Manifests manifests;

  // The application's own: no default set, so each must be named on its own.
  fw::AclManifest app;
  for (const auto command : kAppCommands) add_pair(app, command);
  manifests.emplace(kAppManifestKey, std::move(app));

  fw::AclManifest core;
  core.default_set = default_set({kCoreDefault.begin(), kCoreDefault.end()});
  manifests.emplace("core", std::move(core));

  for (const Group& group : groups()) {
    fw::AclManifest manifest;
    std::vector<std::string> defaults;
    for (const auto command : group.in_default) {
      add_pair(manifest, command);
      defaults.push_back(allow_permission(command));
    }
    for (const auto command : group.others) add_pair(manifest, command);
    manifest.default_set = default_set(std::move(defaults));
    manifests.emplace(group.key, std::move(manifest));
  }
  return manifests;
}

}  // namespace calvory::context
