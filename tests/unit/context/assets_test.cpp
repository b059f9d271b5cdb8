// The embedded placeholder page, reached through the asset-provider interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "context/context.h"

namespace ctx = calvory::context;

namespace {

std::string stub_file() {
  std::ifstream in(CALVORY_SOURCE_DIR "/dist-stub/index.html", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(context_assets, IndexPageIsTheStubByteForByte) {
  const ctx::EmbeddedAssets assets;
  const fw::AssetProvider& provider = assets;
  const auto page = provider.get("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string html = text(*page);
  EXPECT_EQ(html, stub_file());
  EXPECT_EQ(html.size(), 472u);
  EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 11);
  EXPECT_TRUE(html.starts_with("<!doctype html>\n<!--\n"));
  EXPECT_TRUE(html.ends_with("-->\n<html><body></body></html>\n"));
  // The packed form really is compressed, and smaller than the page.
  EXPECT_LT(assets.assets.at("/index.html").size(), html.size());
}

TEST(context_assets, OnlyTheExactKeyIsServed) {
  const ctx::EmbeddedAssets assets;
  for (const char* key : {"/", "index.html", "", "/index.htm", "/INDEX.html", "/index.html/",
                          "//index.html", "/index.html?x=1"})
    EXPECT_FALSE(assets.get(key).has_value()) << key;
}

TEST(context_assets, NoContentSecurityPolicyHashes) {
  const ctx::EmbeddedAssets assets;
  for (const char* key : {"/index.html", "/other.html"}) {
    const auto hashes = assets.csp_hashes(key);
    EXPECT_TRUE(!hashes || hashes->empty()) << key;
  }
}

TEST(context_assets, IterateYieldsTheOnePage) {
  const ctx::EmbeddedAssets assets;
  std::vector<std::pair<std::string, std::string>> seen;
  assets.iterate([&](std::string_view key, std::span<const std::uint8_t> bytes) {
    seen.emplace_back(key, std::string(bytes.begin(), bytes.end()));
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "/index.html");
  EXPECT_EQ(seen[0].second, stub_file());
}

// Data that is not one complete brotli stream gives nothing rather than a partial page.
TEST(context_assets, DamagedDataGivesNothing) {
  const auto packed = ctx::EmbeddedAssets::default_assets().at("/index.html");
  const std::vector<std::uint8_t> garbage(64, 0xA5);
  std::vector<std::uint8_t> trailing(packed.begin(), packed.end());
  trailing.push_back(0);

  ctx::EmbeddedAssets assets;
  assets.assets = {
      {"/truncated.html", packed.first(packed.size() / 2)},
      {"/garbage.html", garbage},
      {"/trailing.html", trailing},
      {"/empty.html", {}},
  };
  for (const auto& [key, bytes] : assets.assets) EXPECT_FALSE(assets.get(key)) << key;

  int calls = 0;
  assets.iterate([&](std::string_view, std::span<const std::uint8_t>) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(context_assets, SafeFromManyThreads) {
  const ctx::EmbeddedAssets assets;
  const std::string want = stub_file();
  std::vector<int> ok(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < ok.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const auto page = assets.get("/index.html");
        ok[t] += page && text(*page) == want;
      }
    });
  for (auto& thread : threads) thread.join();
  for (const int n : ok) EXPECT_EQ(n, 200);
}

}  // namespace
