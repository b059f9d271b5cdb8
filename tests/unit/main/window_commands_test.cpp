/*
 * Checks the rules by which the window commands turn requests into sizes, labels, addresses and
 * window attributes, mostly through tables of input and expected result. Sizes, label and address
 * each have a function of their own, and open_window_attributes takes values already in their
 * final form and adds the title and the start script. No real window is opened: vebro_window_ctl
 * is tried on an empty handle, whose error tells known operations from unknown ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calvory/platform_settings.h"
#include "common/start_address.h"
#include "main/window_commands.h"
#include "scripts/desktop_bridge_script.h"

namespace calvory {
namespace {

const std::string kHost(platform::kAppHost);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(main_window_sizes, DefaultsAndClampsOfBothCommands) {
  struct Case {
    std::optional<double> width, height;
    WindowSize ctl, open;
  };
  // Both commands share the default of 1280 x 800 and the upper limit of 7680 x 4320, but the
  // lower limit is 320 x 240 for one and 480 x 360 for the other: 400 x 300 stays as it is in the
  // first and grows to 480 x 360 in the second. Width and height are treated separately, and
  // fractions survive. NaN ends at the lower limit, which a plain std::clamp wouldn't do, since
  // every comparison with NaN is false.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, {1280, 800}, {1280, 800}},
      {100, 100000, {320, 4320}, {480, 4320}},
      {1000.5, 600.25, {1000.5, 600.25}, {1000.5, 600.25}},
      {400, 300, {400, 300}, {480, 360}},
      {-5, 0, {320, 240}, {480, 360}},
      {1e12, std::nullopt, {7680, 800}, {7680, 800}},
      {7680, 4320, {7680, 4320}, {7680, 4320}},
      {kNaN, kNaN, {320, 240}, {480, 360}},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.width.value_or(-1)) + " x " + std::to_string(c.height.value_or(-1));
    const WindowSize ctl = window_ctl_size(c.width, c.height);
    EXPECT_EQ(ctl.width, c.ctl.width) << what;
    EXPECT_EQ(ctl.height, c.ctl.height) << what;
    const WindowSize open = open_window_size(c.width, c.height);
    EXPECT_EQ(open.width, c.open.width) << what;
    EXPECT_EQ(open.height, c.open.height) << what;
  }
}

TEST(main_window_label, KeepsAllowedCharactersUpTo48) {
  const std::string sixty(60, 'a');
  // Dropped characters don't use up the limit: cutting to 48 before filtering would lose the "c"
  // and leave 47 characters.
  const std::string mixed48 = std::string(47, 'b') + "!!" + "cd";  // 47 kept, then c, then stop
  struct Case {
    std::optional<std::string> label;
    std::string expected;
  };
  // The fallback label applies when nothing is left after filtering, so text made only of refused
  // characters counts the same as no label.
  const std::vector<Case> cases = {
      {std::nullopt, "vebro-game"},
      {"", "vebro-game"},
      {"\u0628\u0627\u0632\u06cc", "vebro-game"},  // Persian letters only
      {"!@# $%", "vebro-game"},
      {"main", "main"},
      {"vebro-battle-7", "vebro-battle-7"},
      {"private_X-9", "private_X-9"},
      {"vebro battle/\u0628-1", "vebrobattle-1"},
      {"a.b:c", "abc"},
      {sixty, std::string(48, 'a')},
      {mixed48, std::string(47, 'b') + "c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_label(c.label), c.expected) << c.label.value_or("(none)");
}

TEST(main_open_window_address, OnlyHttpsOnThePanelHostSerialised) {
  struct Case {
    std::string url;
    std::string expected;
    bool ok;
  };
  // The host must match as a whole, so neither a longer name that begins with it nor a subdomain
  // passes, while another port does. The result is the parsed address written out again: the
  // scheme in lower case and the space as %20. Text that is no absolute address fails before the
  // host is compared.
  const std::vector<Case> cases = {
      {"https://" + kHost + "/e2e/game", "https://" + kHost + "/e2e/game", true},
      {"https://" + kHost + ".evil.example/", "vebro_open_window: foreign host refused", false},
      {"HTTPS://" + kHost + "/x?y=1#z", "https://" + kHost + "/x?y=1#z", true},
      {"https://" + kHost + ":8443/a b", "https://" + kHost + ":8443/a%20b", true},
      {"http://" + kHost + "/", "vebro_open_window: foreign host refused", false},
      {"https://sub." + kHost + "/", "vebro_open_window: foreign host refused", false},
      {"https://other.example/", "vebro_open_window: foreign host refused", false},
      {"file:///etc/passwd", "vebro_open_window: foreign host refused", false},
      {"/relative/path", "vebro_open_window: bad address", false},
      {"", "vebro_open_window: bad address", false},
  };
  for (const Case& c : cases) {
    const auto got = open_window_address(c.url);
    ASSERT_EQ(static_cast<bool>(got), c.ok) << c.url;
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << c.url;
  }
}

TEST(main_open_window_attributes, NewWindowCarriesPanelAddressAndBridgeButNoBootLanguage) {
  const auto attrs =
      open_window_attributes("https://" + kHost + "/g", {480, 360.5}, "vebro-game", std::nullopt);
  EXPECT_EQ(attrs.label, "vebro-game");
  EXPECT_TRUE(attrs.external);
  EXPECT_EQ(attrs.url, "https://" + kHost + "/g");
  EXPECT_EQ(attrs.title, "\u0648\u0628\u0631\u0648");
  EXPECT_EQ(attrs.width, 480);
  EXPECT_EQ(attrs.height, 360.5);
  EXPECT_FALSE(attrs.maximized);
  EXPECT_TRUE(attrs.focused);
  EXPECT_TRUE(attrs.drag_drop_handler);
  EXPECT_FALSE(attrs.min_width || attrs.min_height);
  ASSERT_EQ(attrs.init_scripts.size(), 1u);
  // The address is assigned before the bridge script in the same string, so the variable is
  // already set when the bridge runs.
  const std::string expected = "window.__VB_PANEL_URL=\"" + builtin_start_address() + "\";\n" +
                               std::string(scripts::desktop_bridge_script());
  EXPECT_EQ(attrs.init_scripts[0], expected);
  EXPECT_EQ(attrs.init_scripts[0].find("__VB_BOOT_LANG"), std::string::npos);

  // An empty title stays empty.
  EXPECT_EQ(open_window_attributes("https://" + kHost + "/", {480, 360}, "x", "").title, "");
  EXPECT_EQ(open_window_attributes("https://" + kHost + "/", {480, 360}, "x", "T").title, "T");
}

TEST(main_open_window_init_script, QuotesThePanelAddress) {
  // Quotes and backslashes are escaped, so an address can't end the string literal early and run
  // on as script.
  EXPECT_EQ(open_window_init_script("https://h/a?q=\"x\\y", "B();"),
            "window.__VB_PANEL_URL=\"https://h/a?q=\\\"x\\\\y\";\nB();");
}

TEST(main_window_ctl, OpNamesAreExactAndEachRepliesWithItsRequest) {
  // A handle to no window answers every request with the framework's error, which shows
  // which request's result each op passes on, and that an unknown op touches nothing.
  const fw::Window none;
  const std::string unknown = "vebro_window_ctl: unknown op";
  // Names are compared exactly, with no trimming and no folding of case. "minimize" is refused
  // like any other name outside the set.
  for (const char* op : {"Size", "size ", " size", "", "CLOSE", "minimize", "fullScreen"}) {
    const auto got = vebro_window_ctl(none, op, std::nullopt, std::nullopt);
    ASSERT_FALSE(got) << op;
    EXPECT_EQ(got.error(), unknown) << op;
  }
  for (const char* op :
       {"size", "close", "front", "framed", "frameless", "maximize", "fullscreen"}) {
    const auto got = vebro_window_ctl(none, op, 1000, 700);
    // An unknown name would fail here as well, so it is the error text compared next that proves
    // the operation was recognised.
    ASSERT_FALSE(got) << op;
    EXPECT_EQ(got.error(), "no such window") << op;
  }
}

}  // namespace
}  // namespace calvory
