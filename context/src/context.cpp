// generated_context: the application context assembled from constant data.
#include "context/context.h"

#include <memory>

#include "context/access_table.h"
#include "context/manifests.h"
#include "embedded.h"
#include "framework/app.h"

#ifndef CALVORY_ICON_DIR
#error "CALVORY_ICON_DIR must name the desktop-icons directory"
#endif

namespace calvory::context {

// Builds the configuration, package data and icon from constants and joins them with the page
// assets, manifests and access table in one context. generated_context fills the configuration
// first, because package_info takes the product name from it and its page API flag decides whether
// the script is added. A version that does not parse ends the start through fw::fatal.
AppConfig app_config() {
  AppConfig config;
  config.product_name = "Vebro-calvory";
  config.version = "1.0.0";
  config.identifier = "io.vebro.desktop.calvory";
  // Relative to the configuration's own directory when the program is built.
  config.frontend_dist = "../dist-stub";
  config.bundle.active = true;
  // Paths on the build machine, for packaging only; nothing reads them at run time.
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"})
    config.bundle.icons.push_back(std::string(CALVORY_ICON_DIR) + "/" + name);
  config.with_global_page_api = true;
  return config;
}

PackageInfo package_info(const AppConfig& config) {
  PackageInfo info;
  info.name = config.product_name;
  // Written out separately from config.version, so a new version number has to be entered in both
  // places.
  const std::string version_text = "1.0.0";
  auto version = fw::SemVer::parse(version_text);
  if (!version)
    fw::fatal("package version \"" + version_text + "\" does not parse: " + version.error());
  info.version = std::move(version).value();
  info.authors = "Vebro";
  info.description = "Vebro desktop standalone \u2014 calvory";
  info.crate_name = "vebro_calvory";
  return info;
}

fw::Image default_window_icon() {
  // One constant serves as both width and height, so the embedded icon must be square.
  return {detail::kWindowIconRgba, detail::kWindowIconSize, detail::kWindowIconSize};
}

AppContext generated_context(EmbeddedAssets assets) {
  AppContext context;
  context.config = app_config();
  // The context holds its provider by pointer, so the caller's assets are moved into a heap object
  // that it owns.
  context.assets = std::make_unique<EmbeddedAssets>(std::move(assets));
  context.package_info = package_info(context.config);
  context.manifests = permission_manifests();
  context.command_access = command_access_table();
  context.default_window_icon = default_window_icon();
  if (context.config.with_global_page_api)
    context.global_page_api_scripts = std::vector<std::string_view>{fw::page_api_script()};
  return context;
}

}  // namespace calvory::context
