// The permission manifests: their shape, the naming rule and the default sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context/manifests.h"

namespace ctx = calvory::context;

namespace {

// The command a permission names, by the naming rule, or "" when it follows no rule.
std::string command_of(const std::string& permission) {
  std::string rest;
  if (permission.starts_with("allow-"))
    rest = permission.substr(6);
  else if (permission.starts_with("deny-"))
    rest = permission.substr(5);
  std::replace(rest.begin(), rest.end(), '-', '_');
  return rest;
}

TEST(context_manifests, KeysPermissionCountsAndDefaultSets) {
  struct Row {
    const char* key;
    size_t permissions;
    int default_size;  // -1: no default set
  };
  const Row rows[] = {
      {"__app-acl__", 40, -1}, {"core", 0, 9},           {"core:app", 30, 8},
      {"core:event", 8, 4},    {"core:image", 10, 5},    {"core:menu", 44, 22},
      {"core:path", 16, 8},    {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 156, 28},
  };
  const fw::Manifests manifests = ctx::permission_manifests();
  ASSERT_EQ(manifests.size(), std::size(rows));
  size_t total = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const auto it = manifests.find(row.key);
    ASSERT_NE(it, manifests.end());
    const fw::AclManifest& m = it->second;
    EXPECT_EQ(m.permissions.size(), row.permissions);
    total += m.permissions.size();
    if (row.default_size < 0) {
      EXPECT_FALSE(m.default_set.has_value());
    } else {
      ASSERT_TRUE(m.default_set.has_value());
      EXPECT_EQ(m.default_set->identifier, "default");
      EXPECT_EQ(m.default_set->description, "");
      EXPECT_EQ(m.default_set->permissions.size(), static_cast<size_t>(row.default_size));
    }
    EXPECT_TRUE(m.permission_sets.empty());
    EXPECT_FALSE(m.global_scope_schema.has_value());
  }
  EXPECT_EQ(total, 366u);
}

// Every permission allows or denies exactly the one command its name gives, and every
// command has both.
TEST(context_manifests, NamingRule) {
  for (const auto& [key, manifest] : ctx::permission_manifests()) {
    SCOPED_TRACE(key);
    std::set<std::string> allowed, denied;
    for (const auto& [id, p] : manifest.permissions) {
      SCOPED_TRACE(id);
      EXPECT_EQ(p.identifier, id);
      const std::string command = command_of(id);
      ASSERT_FALSE(command.empty());
      EXPECT_EQ(command.find('-'), std::string::npos);
      if (id.starts_with("allow-")) {
        EXPECT_EQ(p.commands.allow, std::vector<std::string>{command});
        EXPECT_TRUE(p.commands.deny.empty());
        allowed.insert(command);
      } else {
        EXPECT_EQ(p.commands.deny, std::vector<std::string>{command});
        EXPECT_TRUE(p.commands.allow.empty());
        denied.insert(command);
      }
      EXPECT_FALSE(p.version || p.description || p.platforms);
      EXPECT_FALSE(p.scope.allow || p.scope.deny);
    }
    EXPECT_EQ(allowed, denied);
  }
}

TEST(context_manifests, AppManifestHoldsTheTwentyCommands) {
  const auto manifests = ctx::permission_manifests();
  const auto& app = manifests.at(std::string(ctx::kAppManifestKey));
  ASSERT_EQ(ctx::app_commands().size(), 20u);
  for (const auto command : ctx::app_commands()) {
    EXPECT_TRUE(app.permissions.contains(ctx::allow_permission(command))) << command;
    EXPECT_TRUE(app.permissions.contains(ctx::deny_permission(command))) << command;
  }
  EXPECT_EQ(ctx::allow_permission("vebro_window_ctl"), "allow-vebro-window-ctl");
  EXPECT_EQ(ctx::deny_permission("vebro_signin_forget_here"), "deny-vebro-signin-forget-here");
}

TEST(context_manifests, DefaultSetsInStoredOrder) {
  const auto manifests = ctx::permission_manifests();
  EXPECT_EQ(manifests.at("core").default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(
      manifests.at("core:app").default_set->permissions,
      (std::vector<std::string>{"allow-version", "allow-name", "allow-framework-version",
                                "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                "allow-remove-listener", "allow-supports-multiple-windows"}));
  EXPECT_EQ(
      manifests.at("core:event").default_set->permissions,
      (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  EXPECT_EQ(manifests.at("core:webview").default_set->permissions,
            (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position",
                                      "allow-webview-size", "allow-internal-toggle-devtools"}));

  // Every entry of a group's default set is one of its own allowing permissions.
  for (const auto& [key, manifest] : manifests) {
    if (key == "core" || !manifest.default_set) continue;
    for (const auto& id : manifest.default_set->permissions) {
      EXPECT_TRUE(id.starts_with("allow-")) << key << " " << id;
      EXPECT_TRUE(manifest.permissions.contains(id)) << key << " " << id;
    }
  }

  // What moves, resizes, shows, hides or closes windows stays outside the defaults.
  const auto& window = manifests.at("core:window").default_set->permissions;
  for (const char* id : {"allow-set-size", "allow-close", "allow-show", "allow-hide",
                         "allow-set-position", "allow-toggle-maximize", "allow-create"}) {
    EXPECT_TRUE(manifests.at("core:window").permissions.contains(id)) << id;
    EXPECT_EQ(std::count(window.begin(), window.end(), id), 0) << id;
  }
  const auto& app = manifests.at("core:app").default_set->permissions;
  for (const char* id : {"allow-app-show", "allow-app-hide"})
    EXPECT_EQ(std::count(app.begin(), app.end(), id), 0) << id;
}

}  // namespace
