/*
 * Pins the decisions made from the command line, the environment and the start address before the
 * main window appears. They are tested as plain functions: the locale rules read variables through
 * an EnvReader, so each case supplies its own map and the real environment is neither read nor
 * changed. The start address is followed into the init script, the window attributes and the host
 * that may be granted permissions. Most tests are tables of input and expected result, where the
 * odd entries mark the edges of a rule.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "main/app_main.h"
#include "main/media.h"
#include "main/setup.h"
#include "main/title.h"

namespace calvory {
namespace {

using Env = std::map<std::string, std::string>;

// The map is captured by copy, so the reader stays valid after the caller's map is gone. An absent
// variable gives nullopt, which is distinct from one set to an empty or blank text.
EnvReader reader(const Env& env) {
  return [env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// An entry counts only when it matches exactly: other case, a trailing blank, an added "=1" or a
// shortened flag gives None. The program name is searched too, and the state action wins whichever
// flag comes first.
TEST(main_command_line_action, WholeEntriesAnywhereStateWins) {
  using A = CommandLineAction;
  const std::vector<std::pair<std::vector<std::string>, A>> cases = {
      {{"calvory"}, A::None},
      {{"--vebro-signin-state"}, A::SigninState},  // the program name itself
      {{"calvory", "x", "--vebro-signout"}, A::Signout},
      {{"calvory", "--vebro-signout", "--vebro-signin-state"}, A::SigninState},
      {{"calvory", "--vebro-signin-state", "--vebro-signout"}, A::SigninState},
      {{"calvory", "--vebro-signin-state=1"}, A::None},
      {{"calvory", "--VEBRO-SIGNOUT"}, A::None},
      {{"calvory", "--vebro-signout "}, A::None},
      {{"calvory", "--vebro-sign"}, A::None},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(command_line_action(args), expected) << args.back();
  }
}

// The first of LC_ALL, LC_MESSAGES and LANG that is neither blank nor invalid UTF-8 is the locale.
// With no locale, or with C, POSIX or C.UTF-8, LANGUAGE is ignored and the title is English.
// Otherwise the first non-blank LANGUAGE entry decides alone, so "en_US:fa" is English even under
// fa_AF; with no usable entry the locale decides. POSIX.UTF-8 is not one of the ignoring names, so
// LANGUAGE=fa still works there.
TEST(main_window_title, FollowsTheLocaleRules) {
  const std::string en(kEnglishTitle), fa(kPersianTitle);
  const std::vector<std::pair<Env, std::string>> cases = {
      {{}, en},
      {{{"LANGUAGE", "fa"}}, en},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fa"}}, en},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, en},
      {{{"LANG", "C"}, {"LANGUAGE", "fa"}}, en},
      {{{"LANG", "POSIX.UTF-8"}}, en},
      {{{"LANG", "POSIX.UTF-8"}, {"LANGUAGE", "fa"}}, fa},
      {{{"LANG", "fa_AF.UTF-8"}}, fa},
      {{{"LANG", "fa_AF.UTF-8"}, {"LANGUAGE", "en_US:fa"}}, en},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", " : fa :en"}}, fa},
      {{{"LANG", "fa_IR"}, {"LANGUAGE", " : \t"}}, fa},
      {{{"LC_ALL", "  "}, {"LC_MESSAGES", "fa_AF"}}, fa},
      {{{"LC_ALL", "\u3000fa_IR\u00a0"}}, fa},
      {{{"LC_ALL", "en_US"}, {"LC_MESSAGES", "fa_AF"}}, en},
      {{{"LC_ALL", "\xff"}, {"LANG", "fa_IR"}}, fa},
      {{{"LANG", "fa_IR"}, {"LANGUAGE", "\xfe\xff"}}, fa},
      {{{"LC_ALL", "\xff"}, {"LANGUAGE", "fa"}}, en},
  };
  for (const auto& [env, expected] : cases) {
    std::string where;
    for (const auto& [k, v] : env) where += k + "=" + v + " ";
    EXPECT_EQ(window_title_for_locale(reader(env)), expected) << where;
  }
}

// Blanks around the text and letter case do not matter, but the whole part before `_`, `-`, `@` or
// `.` must be a code: "farsi" merely begins with one, and "fa" with a combining accent is a
// different text.
TEST(main_is_persian_language, MatchesTheFiveCodesBeforeASeparator) {
  for (const char* yes : {"fa", "FA-af", "Pes@latin", "fas", "per", "prs", " fa_IR.UTF-8 ", "fa."})
    EXPECT_TRUE(is_persian_language(yes)) << yes;
  for (const char* no : {"fr", "farsi", "pe", "", "  ", "-fa", "f a", "\u0066\u0061\u0301"})
    EXPECT_FALSE(is_persian_language(no)) << no;
}

// Unlike the title rule, this one passes over a value whose language is not two bytes long and
// tries the next: LC_ALL=C with LANG=fa_IR.UTF-8 gives "fa", though the title is English there.
// LANGUAGE is not consulted. U+0178 is one letter but two bytes, so it passes and is lower-cased.
TEST(main_boot_language, FirstTwoByteLanguageOfLcAllLcMessagesLang) {
  const std::vector<std::pair<Env, std::string>> cases = {
      {{}, ""},
      {{{"LANG", "fa_IR.UTF-8"}}, "fa"},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LANG", "ckb_IQ"}}, ""},
      {{{"LC_ALL", "C"}, {"LANG", "fa_IR.UTF-8"}}, "fa"},
      {{{"LC_ALL", "DE-at"}, {"LANG", "fa_IR.UTF-8"}}, "de"},
      {{{"LC_MESSAGES", "En@euro"}, {"LANG", "fa"}}, "en"},
      {{{"LC_ALL", "\xff\xfe"}, {"LANG", "ru_RU"}}, "ru"},
      {{{"LANGUAGE", "fa"}}, ""},
      {{{"LANG", "\u0178"}}, "\u00ff"},  // Unicode lower-casing, measured in bytes
      {{{"LANG", "\u00c9"}}, "\u00e9"},
  };
  for (const auto& [env, expected] : cases) {
    std::string where;
    for (const auto& [k, v] : env) where += k + "=" + v + " ";
    EXPECT_EQ(boot_language(reader(env)), expected) << where;
  }
}

// Both values are quoted for JavaScript while the page script is appended as it is. The
// assignments come first so that the page script can read them, and the newline after them stays
// even when that script is empty.
TEST(main_init_script, FollowsTheTemplate) {
  EXPECT_EQ(main_init_script("https://h/a\"b\\c", "fa", "BRIDGE();"),
            "window.__VB_PANEL_URL=\"https://h/a\\\"b\\\\c\";\n"
            "window.__VB_BOOT_LANG=\"fa\";\n"
            "BRIDGE();");
  EXPECT_EQ(main_init_script("x", "", ""),
            "window.__VB_PANEL_URL=\"x\";\nwindow.__VB_BOOT_LANG=\"\";\n");
}

TEST(main_window_attributes, MainIsMaximizedWithItsSizes) {
  auto attrs = main_window_attributes("Calvory", "https://app.example/p?q#f", "SCRIPT");
  // Stops the test on an error, since the lines below read through the result.
  ASSERT_TRUE(attrs);
  EXPECT_EQ(attrs->label, "main");
  EXPECT_TRUE(attrs->external);
  EXPECT_EQ(attrs->url, "https://app.example/p?q#f");
  EXPECT_EQ(attrs->title, "Calvory");
  EXPECT_EQ(attrs->width, 1280);
  EXPECT_EQ(attrs->height, 800);
  EXPECT_EQ(attrs->min_width, 480);
  EXPECT_EQ(attrs->min_height, 360);
  EXPECT_FALSE(attrs->max_width);
  EXPECT_FALSE(attrs->max_height);
  EXPECT_TRUE(attrs->maximized);
  EXPECT_TRUE(attrs->visible);
  EXPECT_FALSE(attrs->drag_drop_handler);
  EXPECT_EQ(attrs->init_scripts, std::vector<std::string>{"SCRIPT"});
}

// The test is on the raw text, not on the parsed scheme: upper case or a leading blank is enough
// to open the local page, even for an address that would otherwise be valid.
TEST(main_window_attributes, AddressNotBeginningWithHttpOpensTheLocalPage) {
  for (const char* address : {"HTTPS://app.example/", " https://app.example/", "file:///x"}) {
    auto attrs = main_window_attributes("t", address, "");
    ASSERT_TRUE(attrs);
    EXPECT_FALSE(attrs->external) << address;
    EXPECT_EQ(attrs->url, "index.html");
  }
  // This one does begin with "http", but its IPv6 bracket is never closed. It gives an error and
  // does not fall back to the local page.
  auto bad = main_window_attributes("t", "http://[::1", "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid start address");
}

// The host is lower-cased and loses its port, and an address without a host gives nullopt. A page
// matches by its whole host, whatever its scheme or port, so a subdomain such as x.app.example is
// refused.
TEST(main_permission_host, HostOfTheStartAddressOnly) {
  EXPECT_EQ(permission_host("https://APP.Example:8443/x"), "app.example");
  EXPECT_EQ(permission_host("mailto:someone"), std::nullopt);
  EXPECT_EQ(permission_host("not an address"), std::nullopt);

  const std::optional<std::string> host = "app.example";
  EXPECT_TRUE(page_on_permission_host("https://app.example/x", host));
  EXPECT_TRUE(page_on_permission_host("http://app.example:81/", host));
  EXPECT_FALSE(page_on_permission_host("https://other.example/", host));
  EXPECT_FALSE(page_on_permission_host("https://x.app.example/", host));
  // A page without an address, or a start address without a host, must never match; two missing
  // hosts do not count as equal.
  EXPECT_FALSE(page_on_permission_host(nullptr, host));
  EXPECT_FALSE(page_on_permission_host("https://app.example/", std::nullopt));
  EXPECT_FALSE(page_on_permission_host("about:blank", host));
}

}  // namespace
}  // namespace calvory
