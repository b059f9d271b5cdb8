#pragma once
// Everything an application is built with: configuration, package information, icons,
// embedded assets, manifests, the access table and the page API scripts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl.h"

namespace fw {

class App;

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // pre-release part, empty when none
  std::string build;  // build-metadata part, empty when none
  // "1.2.3", optionally "-pre" and "+build".
  static support::Expected<SemVer> parse(std::string_view text);
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view crate_name;  // source package name
};

struct BundleConfig {
  bool active = false;
  std::vector<std::string> icons;  // absolute build-machine paths; not read at run time
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  BundleConfig bundle;
  bool with_global_page_api = false;
  // Everything else keeps the framework's defaults: no window records, no CSP, no custom
  // headers, no tray, no development address, no plugin settings.
  std::optional<std::string> dev_url;
};

struct Image {
  const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes, static data
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// How the framework reaches the application's packaged local pages. Must be thread-safe.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup(App&) {}
  // Decompressed bytes of the asset at `key` (exact match), or nothing.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  virtual void iterate(
      const std::function<void(std::string_view key, std::span<const std::uint8_t> bytes)>& fn)
      const = 0;
  virtual std::optional<std::vector<std::string>> csp_hashes(std::string_view html_key) const = 0;
};

struct Context {
  Config config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<Image> default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  PackageInfo package_info;
  Manifests manifests;
  CommandAccessTable command_access;
  std::optional<std::vector<std::string_view>> global_page_api_scripts;
};

// The framework's page API script: defines the page-side global with core.invoke and
// events. The per-process invoke key is put in when the script is injected, not here.
std::string_view page_api_script();

}  // namespace fw
