// The command access table, the resolved form of the manifests: the application's twenty
// commands and the framework commands of the default sets, each with the same four grants.
#include "context/access_table.h"

#include <vector>

#include "calvory/platform_settings.h"
#include "context/manifests.h"
#include "framework/app.h"

namespace calvory::context {

namespace {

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
    const auto app = app_commands();
    std::vector<std::string> keys(app.begin(), app.end());
    // A group's commands are keyed by the group's own name: "core:app" gives "plugin:app|...".
    for (const auto& [group, commands] : default_commands()) {
      const std::string prefix = "plugin:" + std::string(group.substr(group.find(':') + 1)) + "|";
      for (const auto command : commands) keys.push_back(prefix + std::string(command));
    }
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
