// The command access table: resolved from the manifests, and checked through the
// framework's own resolve_access over keys x origins x window labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "calvory/platform_settings.h"
#include "context/access_table.h"
#include "context/manifests.h"
#include "weburl/pattern.h"

namespace ctx = calvory::context;
using calvory::platform::kAppHost;
using calvory::platform::kDomain;
using calvory::platform::kSecondHost;

namespace {

// Build-time resolution of a capability: permission ids of the application's manifest and
// "manifest:set" references, followed until they reach permissions. A framework group's
// command is keyed "plugin:<group>|<command>", an application command by its bare name.
class Resolver {
 public:
  explicit Resolver(const fw::Manifests& manifests) : manifests_(manifests) {}

  void name(const std::string& manifest_key, const std::string& entry) {
    const auto colon = entry.rfind(':');
    if (colon != std::string::npos)
      return name_set(entry.substr(0, colon), entry.substr(colon + 1));
    const auto& manifest = manifests_.at(manifest_key);
    const auto& permission = manifest.permissions.at(entry);
    for (const auto& command : permission.commands.allow) keys.insert(key(manifest_key, command));
    for (const auto& command : permission.commands.deny) denied.insert(key(manifest_key, command));
  }

  void name_set(const std::string& manifest_key, const std::string& set_id) {
    const auto& manifest = manifests_.at(manifest_key);
    const fw::PermissionSet* set = nullptr;
    if (set_id == "default") {
      ASSERT_TRUE(manifest.default_set.has_value()) << manifest_key;
      set = &*manifest.default_set;
    } else {
      set = &manifest.permission_sets.at(set_id);
    }
    for (const auto& entry : set->permissions) name(manifest_key, entry);
  }

  std::set<std::string> keys, denied;

 private:
  static std::string key(const std::string& manifest_key, const std::string& command) {
    if (manifest_key == ctx::kAppManifestKey) return command;
    return "plugin:" + manifest_key.substr(manifest_key.find(':') + 1) + "|" + command;
  }
  const fw::Manifests& manifests_;
};

TEST(context_table, ResolvedFromTheManifests) {
  const fw::Manifests manifests = ctx::permission_manifests();
  Resolver resolver(manifests);
  for (const auto command : ctx::app_commands())
    resolver.name(std::string(ctx::kAppManifestKey), ctx::allow_permission(command));
  resolver.name_set("core", "default");
  EXPECT_TRUE(resolver.denied.empty());

  const fw::CommandAccessTable table = ctx::command_access_table();
  std::set<std::string> built;
  for (const auto& [key, grants] : table.allowed) built.insert(key);
  EXPECT_EQ(built, resolver.keys);
  EXPECT_EQ(built.size(), 112u);

  const auto listed = ctx::granted_command_keys();
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), built);
  EXPECT_TRUE(built.contains("plugin:app|framework_version"));
  EXPECT_FALSE(built.contains("plugin:window|set_size"));
}

TEST(context_table, EveryKeyHasTheSameFourGrants) {
  const fw::CommandAccessTable table = ctx::command_access_table();
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_TRUE(table.app_manifest_present);

  const std::vector<std::string> sources = {"https://" + std::string(kAppHost),
                                            "https://" + std::string(kSecondHost),
                                            "https://*." + std::string(kDomain)};
  const auto from_settings = ctx::remote_origin_sources();
  EXPECT_EQ(std::vector<std::string>(from_settings.begin(), from_settings.end()), sources);

  std::set<const weburl::UrlPattern*> compiled;
  for (const auto& [key, grants] : table.allowed) {
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_EQ(grants[0].origin.kind, fw::OriginRule::Kind::Local);
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(grants[i].origin.kind, fw::OriginRule::Kind::Remote);
      EXPECT_EQ(grants[i].origin.source, sources[i - 1]);
      ASSERT_NE(grants[i].origin.pattern, nullptr);
      compiled.insert(grants[i].origin.pattern.get());
    }
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.windows.size(), 3u);
      for (size_t w = 0; w < 3; ++w) EXPECT_EQ(grant.windows[w].source(), ctx::kGrantedWindows[w]);
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id.has_value());
    }
  }
  EXPECT_EQ(compiled.size(), 336u);  // every grant compiled its own pattern
}

// ---- access matrix through the framework's check ----

struct Origin {
  std::string name;
  fw::CallOrigin origin;
  // Indices of the grants (0 local, 1 app host, 2 second host, 3 subdomains) that match.
  std::vector<size_t> grants;
};

std::vector<Origin> origins() {
  const std::string app(kAppHost), second(kSecondHost), domain(kDomain);
  auto remote = [](std::string url) { return fw::CallOrigin::make_remote(std::move(url)); };
  return {
      {"local", fw::CallOrigin::make_local(), {0}},
      {"app host root", remote("https://" + app + "/"), {1, 3}},
      {"app host panel",
       remote("https://" + app + "/app/calvory?standalone=1&sv=1.0.0.2#top"),
       {1, 3}},
      {"app host deep path", remote("https://" + app + "/a/b/c.html?x=%20y&z"), {1, 3}},
      {"app host fragment only", remote("https://" + app + "/#frag"), {1, 3}},
      {"app host default port", remote("https://" + app + ":443/x"), {1, 3}},
      {"app host upper case", remote("https://" + std::string("APP.") + domain + "/"),
       app == "app." + domain ? std::vector<size_t>{1, 3} : std::vector<size_t>{3}},
      {"second host", remote("https://" + second + "/path?q=1"), {2, 3}},
      {"two labels deep", remote("https://x.y." + domain + "/"), {3}},
      {"bare domain", remote("https://" + domain + "/"), {}},
      {"http app host", remote("http://" + app + "/"), {}},
      {"http subdomain", remote("http://x." + domain + "/"), {}},
      {"explicit port", remote("https://" + app + ":8443/"), {}},
      {"lookalike domain", remote("https://evil-" + domain + "/"), {}},
      {"domain as a prefix", remote("https://" + app + ".evil.example/"), {}},
      {"other host", remote("https://example.com/"), {}},
      {"wss app host", remote("wss://" + app + "/"), {}},
      // Addresses that read like the platform's to a person, but are not on its hosts.
      {"platform host as user info", remote("https://" + app + "@evil.example/"), {}},
      {"platform host as user and password", remote("https://" + app + ":443@evil.example/"), {}},
      {"backslash before user info", remote("https://evil.example\\@" + app + "/"), {}},
      {"encoded dot into another domain", remote("https://" + app + "%2Eevil.example/"), {}},
      {"domain in the path", remote("https://evil.example/." + domain + "/"), {}},
      {"trailing dot", remote("https://" + app + "./"), {}},
      {"subdomain with explicit port", remote("https://x." + domain + ":8443/"), {}},
      {"user info on the app host", remote("https://user:pw@" + app + "/"), {1, 3}},
      {"full-width app host", remote("https://\uFF41pp." + domain + "/"),
       app == "app." + domain ? std::vector<size_t>{1, 3} : std::vector<size_t>{3}},
  };
}

// Window labels and whether they may call at all.
const std::vector<std::pair<std::string, bool>> kLabels = {
    {"main", true},
    {"vebro-battle-", true},
    {"vebro-battle-x", true},
    {"private-1", true},
    {"private-", true},
    {"vebro-battle", false},
    {"Main", false},
    {"vebro-game", false},
    {"main2", false},
    {"xmain", false},
    {"", false},
    {"private", false},
};

std::vector<std::string> unknown_keys() {
  return {"vebro_open_windows",
          "vebro_devtools",
          "vebro|open_window",
          "app|version",
          "VEBRO_OPEN_WINDOW",
          "Vebro_open_window",
          "plugin:window|set_size",
          "plugin:App|version",
          "plugin:app|version ",
          "plugin:app",
          "plugin:tray",
          "",
          "tts_speak\n"};
}

TEST(context_access, MatrixOverKeysOriginsAndLabels) {
  const fw::CommandAccessTable table = ctx::command_access_table();
  std::vector<std::pair<std::string, bool>> keys;
  for (const auto& key : ctx::granted_command_keys()) keys.emplace_back(key, true);
  for (const auto& key : unknown_keys()) keys.emplace_back(key, false);

  const auto all_origins = origins();
  int checked = 0;
  for (const auto& [key, granted] : keys)
    for (const auto& origin : all_origins)
      for (const auto& [label, label_ok] : kLabels) {
        const auto result = fw::resolve_access(table, key, label, label, origin.origin);
        const bool want = granted && label_ok && !origin.grants.empty();
        ASSERT_EQ(result.has_value(), want)
            << "key '" << key << "' origin " << origin.name << " label '" << label << "'";
        ++checked;
        if (!want) continue;
        // The matching grants are the table's own, in table order.
        std::vector<size_t> matched;
        for (const auto& grant : *result) {
          const auto& all = table.allowed.find(key)->second;
          for (size_t i = 0; i < all.size(); ++i)
            if (all[i].origin.kind == grant.origin.kind &&
                all[i].origin.source == grant.origin.source)
              matched.push_back(i);
        }
        ASSERT_EQ(matched, origin.grants) << "key '" << key << "' origin " << origin.name;
      }
  EXPECT_EQ(checked, static_cast<int>(keys.size() * all_origins.size() * kLabels.size()));
}

// Only the window's label decides: the webview patterns are empty, so a webview label
// that would match does not help a window that does not.
TEST(context_access, WindowLabelDecides) {
  const fw::CommandAccessTable table = ctx::command_access_table();
  const auto origin = fw::CallOrigin::make_remote("https://" + std::string(kAppHost) + "/");
  EXPECT_FALSE(fw::resolve_access(table, "vebro_open_window", "vebro-game", "main", origin));
  EXPECT_TRUE(fw::resolve_access(table, "vebro_open_window", "main", "vebro-game", origin));
}

TEST(context_access, SharedPatternsOutliveTheTable) {
  std::optional<std::vector<fw::CommandGrant>> grants;
  {
    const fw::CommandAccessTable table = ctx::command_access_table();
    grants = fw::resolve_access(table, "tts_speak", "main", "main",
                                fw::CallOrigin::make_remote("https://x." + std::string(kDomain)));
  }
  ASSERT_TRUE(grants.has_value());
  ASSERT_EQ(grants->size(), 1u);
  ASSERT_NE(grants->front().origin.pattern, nullptr);
  EXPECT_TRUE(grants->front().origin.pattern->test("https://z." + std::string(kDomain) + "/"));
}

}  // namespace

// A source that does not compile stops the start with the pattern's own error.
TEST(context_tableDeathTest, UncompilableOriginIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::array<std::string, 3> bad = {"https://" + std::string(kAppHost), "https://(",
                                          "https://*." + std::string(kDomain)};
  EXPECT_DEATH(ctx::command_access_table(bad), "origin \"https://\\(\" does not compile: .+");
}
