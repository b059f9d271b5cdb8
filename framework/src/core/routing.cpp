/*
 * Takes a page message from key check to answer. dispatch() drops messages with a wrong key, asks
 * the access table for grants, and then hands the call to a plugin group or to the application's
 * handler. Handlers return whether they know the command; a known one is theirs to answer through
 * the resolver, and the rest are rejected here.
 */
#include <cstdio>
#include <exception>

#include "core/internal.h"

namespace fw::core {

std::optional<PluginRoute> plugin_route(std::string_view key) {
  if (!key.starts_with(kPluginPrefix)) return std::nullopt;
  const std::string_view rest = key.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  // Without a bar the whole rest is the group and the command is empty. Only the first bar splits:
  // "plugin:a|b|c" gives group "a" and command "b|c".
  if (bar == std::string_view::npos) return PluginRoute{std::string(rest), {}};
  return PluginRoute{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::string not_allowed_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}
std::string plugin_not_found_text(std::string_view group) {
  return "plugin " + std::string(group) + " not found";
}
std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

Dispatcher::Dispatcher(std::string invoke_key, std::shared_ptr<const CommandAccessTable> table,
                       CommandHandler app_handler)
    : key_(std::move(invoke_key)), table_(std::move(table)), app_handler_(std::move(app_handler)) {}

void Dispatcher::add_group(std::string name, GroupHandler handler) {
  // A second handler under the same name replaces the first. dispatch() walks groups_ without a
  // lock, so groups must not be added while a call is being dispatched.
  for (auto& [n, h] : groups_) {
    if (n == name) {
      h = std::move(handler);
      return;
    }
  }
  groups_.emplace_back(std::move(name), std::move(handler));
}

bool Dispatcher::dispatch(std::string_view key, Invocation inv, std::string_view window_label,
                          std::string_view webview_label, const CallOrigin& origin) {
  if (!invoke_key_matches(key_, key)) {
    // The page's own texts stay out of the line: it is not ours to print.
    std::fputs("[framework] dropped a page message that lacks the invoke key\n", stderr);
    return false;
  }
  // Copied because inv.command is shortened for plugin calls, while the access check needs the
  // full key.
  const std::string full_key = inv.command;
  const auto route = plugin_route(full_key);

  if (full_key != kChannelFetchCommand) {
    std::optional<std::vector<CommandGrant>> grants;
    bool checked = true;
    {
      std::lock_guard lock(table_mutex_);
      // Without an application manifest only the framework's own commands are checked.
      checked = table_ && (route || table_->app_manifest_present);
      if (checked) grants = resolve_access(*table_, full_key, window_label, webview_label, origin);
    }
    // An unchecked call goes on with whatever grants the invocation came with.
    if (checked) {
      if (!grants) {
        inv.resolver.reject(not_allowed_text(full_key));
        // True although refused: the key was right and the page has had its answer.
        return true;
      }
      inv.grants = std::move(*grants);
    }
  }

  try {
    if (route) {
      for (auto& [name, handler] : groups_) {
        if (name != route->group) continue;
        // Copied first, since the handler gets inv by reference and may move the resolver away.
        // The copy shares its state, so the rejection below can still reach the page.
        const Resolver resolver = inv.resolver;
        inv.command = route->command;
        // Names the command without its group: an unknown "plugin:img|foo" is reported as "Command
        // foo not found".
        if (!handler(route->command, inv)) resolver.reject(command_not_found_text(route->command));
        return true;
      }
      inv.resolver.reject(plugin_not_found_text(route->group));
      return true;
    }
    const Resolver resolver = inv.resolver;
    if (!app_handler_ || !app_handler_(inv)) resolver.reject(command_not_found_text(full_key));
  } catch (const std::exception& e) {
    inv.resolver.reject(std::string("command failed: ") + e.what());
  }
  return true;
}

}  // namespace fw::core
