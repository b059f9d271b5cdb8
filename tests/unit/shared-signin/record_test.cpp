// The record's rules and its JSON forms (no keyring needed).
#include <gtest/gtest.h>

#include <chrono>

#include "vebro/signin/device.h"
#include "vebro/signin/record.h"

namespace {
using namespace vebro::signin;

// The shortest refresh token the reader takes: the table below accepts these 16 bytes and rejects
// the same text without its final p.
constexpr const char* kToken = "abcdefghijklmnop";  // 16 bytes

// Entries are found by this pair, so it is pinned as literal text. A changed name would leave
// records stored under the old one out of reach.
TEST(SigninRecord, KeyringIds) {
  auto [service, account] = keyring_ids();
  EXPECT_EQ(service, "io.vebro.desktop.signin");
  EXPECT_EQ(service.size(), 23u);
  EXPECT_EQ(account, "shared");
}

// Each limit is tried on both sides: a user id of 64 bytes passes and 65 fails, a token of 4096
// passes and 4097 fails, and updated_at may be INT64_MAX but not one more. A record may also be an
// array in the order v, user_id, refresh_token and an optional updated_at. Unknown object keys are
// skipped, but their values must still be well-formed JSON, and a repeated v is an error.
TEST(SigninRecord, ReaderTable) {
  struct Case {
    std::string text;
    bool valid;
    // Rows that leave this out expect 0, which is also what the reader must give when the text has
    // no updated_at. Invalid rows never look at it.
    std::int64_t updated_at = 0;
  };
  const std::string t = kToken;
  const Case cases[] = {
      {R"({"user_id":"u1","refresh_token":"abcdefghijklmnop","v":1})", true, 0},
      {R"( {"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":-5} )"
       "\n\t\r",
       true, -5},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","x":[1,2]})", true},
      {R"({"x":{"a":[true,false,null,1.5e3,"s"]},"v":1,"user_id":"u1","refresh_token":")" + t +
           R"("})",
       true},
      {R"({"v":1,"user_id":"\u0075\u0031","refresh_token":"abcdefghijklmnop"})", true},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775807})",
       true, INT64_MAX},
      {R"([1,"u","abcdefghijklmnop"])", true},
      {R"([1,"u","abcdefghijklmnop",42])", true, 42},
      {R"({"v":"1","user_id":"u1","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":256,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":1.0,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":1,"user_id":"","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":1,"user_id":")" + std::string(65, 'u') + R"(","refresh_token":")" + t + R"("})",
       false},
      {R"({"v":1,"user_id":")" + std::string(64, 'u') + R"(","refresh_token":")" + t + R"("})",
       true},
      {R"({"v":1,"user_id":"u.1","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmno"})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefgh ijklmnop"})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":")" + std::string(4097, 'a') + R"("})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":")" + std::string(4096, 'a') + R"("})", true},
      {R"({"v":1,"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":null})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":1.5})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775808})",
       false},
      {R"({"v":1,"user_id":"u1"})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop"} x)", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop",})", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","x":[1,})", false},
      {R"([1,"u","abcdefghijklmnop",42,5])", false},
      {R"([1,"u"])", false},
      {R"([1,"u","abcdefghijklmnop",null])", false},
      {"\f{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"abcdefghijklmnop\"}", false},
      {"null", false},
      {"", false},
      {"hello", false},
      {R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","x":)" + std::string(200, '[') +
           std::string(200, ']') + "}",
       false},
  };
  for (const auto& c : cases) {
    // Some rows carry a token of 4096 or 4097 bytes, so the trace is cut to keep a failure
    // readable.
    SCOPED_TRACE(c.text.substr(0, 120));
    auto record = parse_shared_record(c.text);
    // This must be an ASSERT: on a mismatch it leaves the test before the lines below read through
    // an empty result.
    ASSERT_EQ(record.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(record->v, 1);
      EXPECT_EQ(record->updated_at, c.updated_at);
    }
  }
}

TEST(SigninRecord, WriterOrderAndRoundTrip) {
  // The token uses all seven punctuation marks of the alphabet and the time is negative, so the
  // round trip covers characters and a sign that could be escaped or lost.
  SharedRecord record{1, "user_1-A", "a+b-c.d/e=f_g~h0123", -17};
  const std::string json = shared_record_to_json(record);
  EXPECT_EQ(
      json,
      R"({"v":1,"user_id":"user_1-A","refresh_token":"a+b-c.d/e=f_g~h0123","updated_at":-17})");
  auto back = parse_shared_record(json);
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == record);
}

TEST(SigninRecord, NewRecordRules) {
  // Reading the clock before and after the call brackets updated_at, so the test needs no exact
  // time.
  const auto before = now_millis();
  auto record = new_shared_record("u1", kToken);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v, 1);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, now_millis());

  // The writing side keeps the reader's limits, so a record that could not be read back is not
  // built in the first place.
  EXPECT_FALSE(new_shared_record("", kToken));
  EXPECT_FALSE(new_shared_record("u 1", kToken));
  EXPECT_FALSE(new_shared_record("u1", "short"));
  EXPECT_FALSE(new_shared_record("u1", std::string(4097, 'a')));
  EXPECT_TRUE(new_shared_record(std::string(64, 'u'), std::string(4096, 'a')));
  // At 17 bytes the length is fine; the newline alone causes the refusal.
  EXPECT_FALSE(new_shared_record("u1", "abcdefghijklmnop\n"));
}

TEST(SigninRecord, TokenAlphabet) {
  // Empty text holds no bad byte. The minimum length is a separate rule, kept by the record
  // checks.
  EXPECT_FALSE(has_bad_token_byte(""));
  EXPECT_FALSE(has_bad_token_byte("AZaz09+-./=_~"));
  for (const char* bad : {" ", "a b", "a\"", "a\\", "%", "\xC3\xA9", "a,b", "a:b"})
    EXPECT_TRUE(has_bad_token_byte(bad)) << bad;
}

TEST(SigninClock, NowMillisFollowsTheWallClock) {
  const auto system = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The two clocks are read one after the other, so up to a second of difference is allowed.
  EXPECT_LE(std::abs(now_millis() - system), 1000);
}

}  // namespace
