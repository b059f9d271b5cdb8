#pragma once
// The application context: everything the application is built with, made once at start.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"

namespace calvory::context {

using AppContext = fw::Context;
using AppConfig = fw::Config;
using PackageInfo = fw::PackageInfo;

// The packaged local pages, brotli-compressed in the program's static data. Every get
// decompresses anew; nothing is cached, so the provider holds no mutable state and may
// be called from any thread.
struct EmbeddedAssets final : fw::AssetProvider {
  using AssetMap = std::map<std::string_view, std::span<const std::uint8_t>, std::less<>>;
  using HashList = std::vector<std::string_view>;

  // Path key (exact match) to compressed bytes; "/index.html" unless a caller says otherwise.
  AssetMap assets = default_assets();
  // Hashes every HTML page must carry, and per-page ones: none in this application.
  HashList global_csp_hashes;
  std::map<std::string_view, HashList, std::less<>> page_csp_hashes;

  static AssetMap default_assets();

  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
  void iterate(const std::function<void(std::string_view key, std::span<const std::uint8_t> bytes)>&
                   fn) const override;
  std::optional<std::vector<std::string>> csp_hashes(std::string_view html_key) const override;
};

// Makes the whole context from constant data; a value that fails to parse or compile (a
// build fault) is fatal. Called once, on the start-up thread.
AppContext generated_context(EmbeddedAssets assets);

// Parts of the context, also used by the tests.
AppConfig app_config();
PackageInfo package_info(const AppConfig& config);
fw::Image default_window_icon();

// Brotli stream to bytes; nothing when the data is not one complete stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

}  // namespace calvory::context
