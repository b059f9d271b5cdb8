// Identity of the application: configuration, package information, default window icon and
// the assembled context.
#include <gtest/gtest.h>

#include <filesystem>

#include "context/context.h"

namespace ctx = calvory::context;

namespace {

TEST(context_identity, ConfigurationSettings) {
  const ctx::AppConfig config = ctx::app_config();
  EXPECT_EQ(config.product_name, "Vebro-calvory");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "io.vebro.desktop.calvory");
  EXPECT_EQ(config.frontend_dist, "../dist-stub");
  EXPECT_TRUE(config.with_global_page_api);
  EXPECT_FALSE(config.dev_url.has_value());
  EXPECT_TRUE(config.bundle.active);

  const char* names[] = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  ASSERT_EQ(config.bundle.icons.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    const std::filesystem::path path(config.bundle.icons[i]);
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), names[i]);
    EXPECT_EQ(path.parent_path().filename(), "desktop-icons");
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  }
}

TEST(context_identity, PackageInformation) {
  const ctx::AppConfig config = ctx::app_config();
  const ctx::PackageInfo info = ctx::package_info(config);
  EXPECT_EQ(info.name, config.product_name);
  EXPECT_NE(info.name.data(), config.product_name.data());  // a copy, not shared storage
  EXPECT_EQ(info.version.major, 1u);
  EXPECT_EQ(info.version.minor, 0u);
  EXPECT_EQ(info.version.patch, 0u);
  EXPECT_EQ(info.version.pre, "");
  EXPECT_EQ(info.version.build, "");
  EXPECT_EQ(info.authors, "Vebro");
  EXPECT_EQ(info.description, "Vebro desktop standalone \xE2\x80\x94 calvory");
  EXPECT_EQ(info.crate_name, "vebro_calvory");
}

struct Pixel {
  int r, g, b, a;
};

Pixel pixel_at(const fw::Image& icon, int x, int y) {
  const std::uint8_t* p = icon.rgba + (static_cast<size_t>(y) * icon.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(context_icon, ShapeAndTransparency) {
  const fw::Image icon = ctx::default_window_icon();
  ASSERT_NE(icon.rgba, nullptr);
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);

  int clear = 0, soft = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int a = pixel_at(icon, x, y).a;
      clear += a == 0;
      soft += a > 0 && a < 255;
    }
  EXPECT_EQ(clear, 24);
  EXPECT_EQ(soft, 48);
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(pixel_at(icon, x, y).a, 0) << x << "," << y;
  // The middle of every edge is opaque: only the corners are rounded.
  for (const auto& [x, y] : {std::pair{16, 0}, {0, 16}, {31, 16}, {16, 31}})
    EXPECT_EQ(pixel_at(icon, x, y).a, 255) << x << "," << y;
}

TEST(context_icon, BatteryAndShading) {
  const fw::Image icon = ctx::default_window_icon();
  auto is_white = [](Pixel p) { return p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255; };
  auto is_cyan = [](Pixel p) { return p.g > p.r + 100 && p.b > p.r + 100 && p.a == 255; };
  auto is_tan = [](Pixel p) { return p.r > 180 && p.r > p.g && p.g > p.b && p.b > 100; };

  EXPECT_TRUE(is_white(pixel_at(icon, 15, 10)));  // top of the outline
  EXPECT_TRUE(is_white(pixel_at(icon, 6, 16)));   // left end
  EXPECT_TRUE(is_white(pixel_at(icon, 25, 16)));  // terminal, right of the body
  EXPECT_FALSE(is_white(pixel_at(icon, 3, 16)));  // the left side has no terminal
  EXPECT_TRUE(is_cyan(pixel_at(icon, 9, 16)));
  EXPECT_TRUE(is_cyan(pixel_at(icon, 14, 16)));
  EXPECT_TRUE(is_tan(pixel_at(icon, 19, 16)));

  // Light at the top left, dark at the bottom right.
  const Pixel light = pixel_at(icon, 4, 4), dark = pixel_at(icon, 27, 27);
  EXPECT_GT(light.r + light.g + light.b, dark.r + dark.g + dark.b + 200);
  EXPECT_GT(light.r, light.b);  // amber, not grey
  EXPECT_GT(dark.r, dark.b);    // brown
}

TEST(context_identity, GeneratedContext) {
  const ctx::AppContext context = ctx::generated_context(ctx::EmbeddedAssets{});
  EXPECT_EQ(context.config.product_name, "Vebro-calvory");
  EXPECT_EQ(context.package_info.name, "Vebro-calvory");
  EXPECT_EQ(context.package_info.version.major, 1u);

  ASSERT_NE(context.assets, nullptr);
  const auto page = context.assets->get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->size(), 472u);

  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->rgba, ctx::default_window_icon().rgba);  // static data
  EXPECT_FALSE(context.app_icon.has_value());

  ASSERT_TRUE(context.global_page_api_scripts.has_value());
  ASSERT_EQ(context.global_page_api_scripts->size(), 1u);
  EXPECT_EQ(context.global_page_api_scripts->front().data(), fw::page_api_script().data());
  EXPECT_FALSE(fw::page_api_script().empty());

  EXPECT_EQ(context.manifests.size(), 11u);
  EXPECT_EQ(context.command_access.allowed.size(), 112u);
  EXPECT_TRUE(context.command_access.app_manifest_present);
}

}  // namespace
