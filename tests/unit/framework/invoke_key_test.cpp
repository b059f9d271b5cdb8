/*
 * Checks the invoke key along its whole way: sixteen bytes are encoded to twenty Z85 characters,
 * placed in the page script, and compared exactly when a call comes in. The codec is tested first
 * because the key test decodes the key to count its bytes.
 */
#include <gtest/gtest.h>

#include "core/internal.h"

using namespace std::string_literals;

namespace fw::core {
namespace {

TEST(framework_z85, EncodesTheReferenceVectorAndRoundTrips) {
  // The reference vector of the Z85 definition.
  const std::vector<std::uint8_t> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), hello);

  const std::vector<std::uint8_t> edges = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(z85_encode(edges), "00000%nSc0");
  EXPECT_EQ(z85_decode(z85_encode(edges)), edges);

  EXPECT_FALSE(z85_decode("Hello"s.substr(0, 4)));  // not a multiple of 5
  EXPECT_FALSE(z85_decode("Hell\""));               // outside the alphabet
  // The digit # stands for 84, so five of them give 85^5 - 1 = 4437053124, while four bytes hold
  // at most 4294967295.
  EXPECT_FALSE(z85_decode("#####"));                // above 2^32 - 1
}

TEST(framework_invoke_key, IsTwentyZ85CharactersOfSixteenFreshBytes) {
  const std::string a = make_invoke_key(), b = make_invoke_key();
  // Z85 turns 4 bytes into 5 characters, so 16 bytes give 20.
  ASSERT_EQ(a.size(), 20u);
  const auto bytes = z85_decode(a);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 16u);
  EXPECT_NE(a, b);
  // Safe inside a quoted script literal.
  EXPECT_EQ(a.find_first_of("'\"\\\n"), std::string::npos);
}

TEST(framework_invoke_key, MatchesOnlyTheExactKey) {
  const std::string key = make_invoke_key();
  EXPECT_TRUE(invoke_key_matches(key, key));
  EXPECT_FALSE(invoke_key_matches(key, key.substr(0, 19)));
  EXPECT_FALSE(invoke_key_matches(key, key + "x"));
  EXPECT_FALSE(invoke_key_matches(key, ""));
  EXPECT_FALSE(invoke_key_matches("", ""));  // an unset key never matches
  std::string other = key;
  // Changes just the last character, and picks one that surely differs, to catch a comparison that
  // stops early.
  other[19] = other[19] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(invoke_key_matches(key, other));
}

TEST(framework_page_api, KeyIsFilledInOnceAndNotOnAGlobal) {
  const std::string_view raw = page_api_script();
  // Without this check, the later test that the placeholder is gone would pass on a script that
  // never had one.
  ASSERT_NE(raw.find(kInvokeKeyPlaceholder), std::string_view::npos);
  const std::string key = "abcdefghij0123456789";
  const std::string script = page_api_script_with_key(key);
  EXPECT_EQ(script.find(kInvokeKeyPlaceholder), std::string::npos);
  const auto at = script.find(key);
  ASSERT_NE(at, std::string::npos);
  // Starting one past the first hit finds any second copy of the key.
  EXPECT_EQ(script.find(key, at + 1), std::string::npos);
  EXPECT_NE(script.find("var key = '" + key + "'"), std::string::npos);
}

}  // namespace
}  // namespace fw::core
