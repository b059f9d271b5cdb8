// setup_main_window on a real application, outside the event loop's own setup call.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "calvory/platform_settings.h"
#include "context/context.h"
#include "framework/app.h"
#include "main/commands.h"
#include "main/setup.h"
#include "main/update_slot.h"

namespace calvory {
namespace {

TEST(main_setup_webview, KeepsAnExistingUpdateSlotAndOpensMain) {
  setenv("VEBRO_SHARED_SIGNIN", "0", 1);
  auto built = fw::AppBuilder(context::generated_context(context::EmbeddedAssets{}))
                   .invoke_handler(invoke_handler)
                   .build();
  ASSERT_TRUE(built) << built.error();
  fw::App app = *built;

  auto earlier = std::make_shared<UpdateSlot>();
  earlier->received = 7;
  ASSERT_TRUE(app.manage<UpdateSlot>(earlier));

  static const std::string start = "HTTPS://" + std::string(platform::kAppHost) + "/app/calvory";
  const auto status = setup_main_window(SetupCapture{"Title \"x\"", start}, app);
  ASSERT_TRUE(status) << status.error();

  EXPECT_EQ(app.state<UpdateSlot>(), earlier);
  EXPECT_EQ(app.state<UpdateSlot>()->received, 7u);

  const auto main_window = app.get_window("main");
  ASSERT_TRUE(main_window);
  EXPECT_EQ(main_window->title().value(), "Title \"x\"");
  // The window state arrives through the event loop.
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!main_window->is_maximized().value() && g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(main_window->is_maximized().value());
  EXPECT_TRUE(main_window->is_visible().value());
  EXPECT_EQ(app.windows().size(), 1u);

  // A second window `main` cannot be made: setup's build error is returned as it is.
  const auto again = setup_main_window(SetupCapture{"t", start}, app);
  EXPECT_FALSE(again);
}

TEST(main_setup_webview, FreshApplicationGetsAnEmptySlot) {
  // Run in a fresh child: the framework builds one application per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      [] {
        setenv("VEBRO_SHARED_SIGNIN", "0", 1);
        auto built = fw::AppBuilder(context::generated_context(context::EmbeddedAssets{})).build();
        if (!built) std::_Exit(2);
        fw::App app = *built;
        static const std::string start = "HTTPS://" + std::string(platform::kAppHost) + "/";
        if (!setup_main_window(SetupCapture{"t", start}, app)) std::_Exit(3);
        const auto slot = app.state<UpdateSlot>();
        if (!slot || slot->path || slot->total != 0 || slot->received != 0) std::_Exit(4);
        std::_Exit(0);
      }(),
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace calvory
