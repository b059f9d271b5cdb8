/*
 * Checks how the start address is chosen and kept, and how text is quoted for JavaScript, trimmed
 * and checked as UTF-8. Expected addresses are built from platform::kAppHost, so the tests follow
 * that setting. choose_start_address only picks between the argument and the built-in address,
 * while set_start_address stores a value that later calls cannot replace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calvory/platform_settings.h"
#include "common/start_address.h"
#include "common/text.h"

namespace calvory {
namespace {

std::string host() {
  return std::string(platform::kAppHost);
}

TEST(common_builtin_start_address, IsTheHttpsPanelAddressOnTheAppHost) {
  EXPECT_EQ(builtin_start_address(), "https://" + host() + "/app/calvory?standalone=1&sv=1.0.0.2");
  // Equal addresses show that the function returns a reference to one lasting string.
  EXPECT_EQ(&builtin_start_address(), &builtin_start_address());
}

TEST(common_start_address, FirstArgumentOnThePlatformHostIsKeptAsGiven) {
  std::string upper_host = host();
  // toupper is undefined for negative values, which a plain char can have, hence the cast to
  // unsigned char.
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string builtin = builtin_start_address();
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // Only the argument right after the program name counts, so an address behind "--other" is not
  // seen. It must parse as https with exactly the app host, in any letter case; port, user and
  // path are free. The rows with "x" before the host or ".example.org" after it catch a comparison
  // of just one end.
  const std::vector<Case> cases = {
      {{"calvory"}, builtin},
      {{}, builtin},
      {{"calvory", "https://" + host() + "/other/path?x=1#frag"},
       "https://" + host() + "/other/path?x=1#frag"},
      {{"calvory", "https://" + host() + ":8443/"}, "https://" + host() + ":8443/"},
      {{"calvory", "https://user:pw@" + host() + "/p"}, "https://user:pw@" + host() + "/p"},
      {{"calvory", "HTTPS://" + upper_host + "/App"}, "HTTPS://" + upper_host + "/App"},
      // The parser strips outer blanks; the argument is still stored byte for byte.
      {{"calvory", " https://" + host() + "/x "}, " https://" + host() + "/x "},
      {{"calvory", "http://" + host() + "/"}, builtin},
      {{"calvory", "https://example.org/"}, builtin},
      {{"calvory", "https://x" + host() + "/"}, builtin},
      {{"calvory", "https://" + host() + ".example.org/"}, builtin},
      {{"calvory", "not an address"}, builtin},
      {{"calvory", "--vebro-signin-state=1"}, builtin},
      {{"calvory", "--other", "https://" + host() + "/second"}, builtin},
      {{"calvory", "https://" + host() + "/\xff"}, builtin},
      {{"calvory", "wss://" + host() + "/"}, builtin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_start_address(c.args, builtin), c.expected)
        << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

// The stored address outlives the test, so this holds only while nothing earlier in the same
// process has set one.
TEST(common_start_address, IsFixedByTheFirstSet) {
  set_start_address("https://" + host() + "/first");
  set_start_address("https://" + host() + "/second");
  EXPECT_EQ(start_address(), "https://" + host() + "/first");
}

TEST(common_quote_js_string, EscapesExactlyWhatMustBeEscaped) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"https://a/b?c=d", R"("https://a/b?c=d")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      // "\0" before a digit would be an octal escape in JavaScript.
      {std::string("\0"
                   "7",
                   2),
       R"("\u{0}7")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"a\u2028b\u2029c", R"("a\u{2028}b\u{2029}c")"},
      {"e\u0301", R"("e\u{301}")"},
      {"\u064e\u0670", R"("\u{64e}\u{670}")"},
      {"\u00a0\u3000\u200c\ufeff\ue000", R"("\u{a0}\u{3000}\u{200c}\u{feff}\u{e000}")"},
      {"\u0085\u009f", R"("\u{85}\u{9f}")"},
      {"کالوری日本😀é", "\"کالوری日本😀é\""},
      {"\xff", "\"\uFFFD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_js_string(c.input), c.expected) << c.expected;
}

TEST(common_trim_white_space, RemovesUnicodeWhiteSpaceAtBothEnds) {
  // The blanks after the 0 take two or three bytes in UTF-8, so trimming has to step by character,
  // not by byte.
  EXPECT_EQ(trim_white_space(" \t\n\v\f\r0\u00a0\u2003\u3000\u0085"), "0");
  EXPECT_EQ(trim_white_space("\u2028 a b \u2029"), "a b");
  EXPECT_EQ(trim_white_space("\u200b0"), "\u200b0");  // ZERO WIDTH SPACE is not White_Space
  EXPECT_EQ(trim_white_space("   "), "");
  // \xc3 announces a two-byte character, so it is invalid alone and valid once \xa9 follows.
  EXPECT_FALSE(is_valid_utf8("\xc3"));
  EXPECT_TRUE(is_valid_utf8("\xc3\xa9"));
}

}  // namespace
}  // namespace calvory
