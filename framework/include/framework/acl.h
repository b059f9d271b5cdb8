#pragma once
// Access control data of the framework: permission manifests (declarations) and the resolved
// command access table that is consulted for every page call.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.h"

namespace weburl {
class UrlPattern;
}

namespace fw {

// ---- Manifests (declarations; nothing reads them at run time) ----

struct PermissionCommands {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionScope {
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
};

struct CommandPermission {
  std::optional<std::uint64_t> version;  // positive when present
  std::string identifier;
  std::optional<std::string> description;
  PermissionCommands commands;
  PermissionScope scope;
  std::optional<std::vector<std::string>> platforms;  // absent = every platform
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // own ids, or "manifest:set" references
};

struct AclManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, CommandPermission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

using Manifests = std::map<std::string, AclManifest>;

// ---- Resolved table ----

// Glob over window/webview labels: '*' matches any run (empty included), all else itself.
class GlobPattern {
 public:
  static support::Expected<GlobPattern> compile(std::string_view source);
  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::vector<std::string> pieces_;  // literal pieces between '*'
};

struct OriginRule {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string source;                                 // Remote only
  std::shared_ptr<const weburl::UrlPattern> pattern;  // Remote only; shared by copies

  static OriginRule local() { return {}; }
  // Compiles the source once; a source without path, query or hash matches any of them.
  static support::Expected<OriginRule> remote(std::string_view source);
};

struct CommandGrant {
  OriginRule origin;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope_id;
};

struct CommandAccessTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, nlohmann::json> command_scopes;
  std::map<std::string, nlohmann::json, std::less<>> global_scopes;
  bool app_manifest_present = false;
};

// Where a call comes from: one of the application's local pages, or a remote page address.
struct CallOrigin {
  bool local = false;
  std::string url;  // full address of the calling page (remote)

  static CallOrigin make_local() { return {true, {}}; }
  static CallOrigin make_remote(std::string url) { return {false, std::move(url)}; }
};

// The matching grants of the key, or nullopt when the call is refused.
std::optional<std::vector<CommandGrant>> resolve_access(const CommandAccessTable& table,
                                                        std::string_view key,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        const CallOrigin& origin);

}  // namespace fw
