/*
 * Checks the command table against a list written out by hand, and then two rules about addresses.
 * Both rules ask for https on exactly the app host, but they answer differently:
 * second_instance_address returns the address in serialised form or an error text, while
 * is_own_page_address gives a plain yes or no and also looks at the webview label.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "calvory/platform_settings.h"
#include "common/own_page.h"
#include "main/commands.h"

namespace calvory {
namespace {

const std::string kHost(platform::kAppHost);

TEST(main_command_table, NamesAreUniqueAndMatchedExactly) {
  std::set<std::string_view> seen;
  for (const CommandEntry& entry : command_table()) {
    // insert reports false in second when the name is already there, which is how a duplicate
    // shows up.
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
    // Compares pointers: the lookup must return the table's own entry, not a copy, and the table
    // must stay in one place between calls.
    EXPECT_EQ(find_command(entry.name), &entry);
    std::string upper(entry.name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(find_command(upper), nullptr);
    EXPECT_EQ(find_command(std::string(entry.name) + " "), nullptr);
    EXPECT_EQ(find_command(" " + std::string(entry.name)), nullptr);
    // A name without its last letter must not match, which rules out lookup by prefix.
    EXPECT_EQ(find_command(entry.name.substr(0, entry.name.size() - 1)), nullptr);
    // The bounds fit the present names: tts_stop has 8 characters and vebro_signin_forget_here has
    // 24.
    EXPECT_GE(entry.name.size(), 8u);
    EXPECT_LE(entry.name.size(), 24u);
  }
  for (const char* unserved :
       {"lirn_devtools", "lirn_private_window", "lirn_set_options", "", "plugin:event|listen"})
    EXPECT_EQ(find_command(unserved), nullptr) << unserved;
  // Every listed command runs where the dispatch table says: on the main thread or spawned.
  const std::map<std::string_view, bool> async_by_name = {
      {"tts_stop", false},
      {"tts_speak", false},
      {"tts_available", false},
      {"vebro_gate_open", false},
      {"vebro_gate_show", false},
      {"vebro_app_ready", false},
      {"vebro_window_ctl", true},
      {"vebro_open_window", true},
      {"vebro_open_app_window", false},
      {"vebro_update_begin", false},
      {"vebro_update_chunk", false},
      {"vebro_update_install", false},
      {"vebro_signin_mint", true},
      {"vebro_signin_share", true},
      {"vebro_signin_state", false},
      {"vebro_signin_forget", true},
      {"vebro_signin_forget_here", true},
  };
  // Walks the table, not the map, so a newly added command fails here until it gets a row that
  // states where it runs.
  for (const CommandEntry& entry : command_table()) {
    const auto it = async_by_name.find(entry.name);
    ASSERT_NE(it, async_by_name.end()) << "not a shell command: " << entry.name;
    EXPECT_EQ(entry.async, it->second) << entry.name;
  }
  // The loop above cannot notice a name that the table lacks, so these four are looked up
  // directly.
  for (const char* landed :
       {"vebro_gate_open", "vebro_gate_show", "vebro_app_ready", "vebro_open_app_window"})
    EXPECT_NE(find_command(landed), nullptr) << landed;
}

TEST(main_second_instance_address, OnlyHttpsOnThePlatformHostSerialised) {
  struct Case {
    std::string url;
    std::string expected;  // the argument, or the error text
    bool ok;
  };
  // Serialising lowers the scheme, adds the missing "/" after the port and turns a blank into %20,
  // so the result can differ from the input. Text that does not parse is a "bad address"; anything
  // that parses but has another scheme or host is a "foreign host", even plain http on the app
  // host.
  const std::vector<Case> cases = {
      {"https://" + kHost + "/app/other?x=1#f", "https://" + kHost + "/app/other?x=1#f", true},
      {"HTTPS://" + kHost + ":8443", "https://" + kHost + ":8443/", true},
      {"https://" + kHost + "/a b", "https://" + kHost + "/a%20b", true},
      {"http://" + kHost + "/", "foreign host refused", false},
      {"https://evil.example/", "foreign host refused", false},
      {"https://sub." + kHost + "/", "foreign host refused", false},
      {"file:///etc/passwd", "foreign host refused", false},
      {"no address", "bad address", false},
      {"", "bad address", false},
  };
  for (const Case& c : cases) {
    const auto got = second_instance_address(c.url);
    // Stops at a mismatch, so the next line never reads the value of a failed result or the error
    // of a good one.
    ASSERT_EQ(static_cast<bool>(got), c.ok) << c.url;
    EXPECT_EQ(c.ok ? *got : got.error(), c.expected) << c.url;
  }
}

TEST(main_is_own_page, MainOnHttpsOnTheAppHost) {
  struct Case {
    std::string label;
    std::optional<std::string> url;
    bool expected;
  };
  // The label must be exactly "main", so "MAIN" and "main " fail even on the right address. Port,
  // user, path and query do not matter, and a webview without an address is not the own page.
  const std::vector<Case> cases = {
      {"main", "https://" + kHost + "/app/calvory", true},
      {"main", "https://" + kHost + ":8443/elsewhere?q", true},
      {"main", "https://user@" + kHost + "/", true},
      {"main", "http://" + kHost + "/", false},
      {"main", "https://other.example/", false},
      {"main", "about:blank", false},
      {"main", "calvory://localhost/index.html", false},
      {"main", "not an address", false},
      {"main", std::nullopt, false},
      {"vebro-game", "https://" + kHost + "/", false},
      {"MAIN", "https://" + kHost + "/", false},
      {"main ", "https://" + kHost + "/", false},
  };
  for (const Case& c : cases) {
    // The view points into c.url, which outlives the call; an unset url stays nullopt and does not
    // become an empty address.
    std::optional<std::string_view> url;
    if (c.url) url = *c.url;
    EXPECT_EQ(is_own_page_address(c.label, url), c.expected)
        << c.label << " " << c.url.value_or("(none)");
  }
}

}  // namespace
}  // namespace calvory
