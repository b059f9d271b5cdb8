#pragma once
// The permission manifests: the application's own and those of the framework's command
// groups. They are declarations only; page calls are checked against the access table.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl.h"

namespace calvory::context {

inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// The application's twenty page commands, in manifest order.
std::span<const std::string_view> app_commands();

// A framework command group ("core:app" ... "core:window") and the commands of its default
// set, in the set's order: together with the application's commands, what pages may call.
struct DefaultCommands {
  std::string_view group;
  std::span<const std::string_view> commands;
};
std::vector<DefaultCommands> default_commands();

// "allow-" / "deny-" followed by the command name with every "_" written "-".
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

// The eleven manifests, keyed "__app-acl__", "core", "core:app", ... "core:window".
fw::Manifests permission_manifests();

}  // namespace calvory::context
