// The start-up sign-in against a real keyring and the loopback platform: the rows of its
// outcome table that the end-to-end scenarios leave out, and the baseline of the watcher.
#include <gtest/gtest.h>

#include <cstdlib>

#include "signin/startup.h"
#include "signin/watcher.h"
#include "test_support.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"
#include "vebro/signin/url.h"

namespace {
namespace fs = std::filesystem;
namespace vs = vebro::signin;
using signin_test::Reply;

// Carries a path, a query and a fragment, so the hand-off must bring all three through to next.
constexpr const char* kStart = "https://app.vebro.io/app/calvory/x?y=1#z";
// The characters +, / and = have to be percent-encoded in the hand-off address, so a missing
// encoding step would show.
constexpr const char* kTicket = "ticket+/=0123456789abcdef";
// The refresh reply names no user, so the rewritten record has to keep the user id of the old one.
const std::string kRefreshed = R"({"token":"new-access","refreshToken":"new-refresh-token-0002"})";

class StartupTest : public ::testing::Test {
 protected:
  signin_test::PlatformServer server;
  signin_test::TempDir tmp;
  fs::path dir = tmp.path() / "signin";
  vs::SigninContext ctx = vs::new_signin_context(dir, server.client_options());
  std::string old_json;

  // start_shared_signin takes no directory argument, so the test directory reaches it through the
  // environment. The environment lasts for the whole process, so the switch is cleared here in
  // case an earlier test set it.
  void SetUp() override {
    ::setenv("VEBRO_SIGNIN_DIR", dir.c_str(), 1);
    ::unsetenv("VEBRO_SHARED_SIGNIN");
    server.reply("/api/auth/refresh", {200, kRefreshed});
    server.reply("/api/sso/ticket", {200, std::string(R"({"ticket":")") + kTicket + "\"}"});
    // Stores a new old record on each call, which lets the outcome table start every row from the
    // same state.
    auto old = vs::new_shared_record("user-1", "old-refresh-token-0001");
    old_json = vs::shared_record_to_json(*old);
    ASSERT_TRUE(vs::store_record_secret(ctx, old_json));
  }

  std::pair<std::optional<std::string>, std::string> start() {
    auto options = server.client_options();
    // The row whose server never answers lasts until this timeout, so it is kept short.
    options.timeout = std::chrono::milliseconds(1500);
    testing::internal::CaptureStderr();
    auto address = calvory::signin::start_shared_signin(kStart, options);
    return {address, testing::internal::GetCapturedStderr()};
  }
  vs::RecordLookup lookup() { return vs::read_shared_record(ctx); }
};

TEST_F(StartupTest, RefreshStoreTicketThenHandOff) {
  fs::create_directories(dir);
  signin_test::write_file(dir / "signed-out-at", "1234\n");
  // A value that matches neither the file nor the initial state, so finding 1234 afterwards proves
  // that start-up replaced it.
  calvory::signin::last_signed_out_stamp.store(7);
  auto [address, err] = start();
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, vs::session_handoff_url(kTicket, "/app/calvory/x?y=1#z"));
  // The check above uses the library's own address builder on both sides. This one spells out the
  // encoded text, so a fault in the builder cannot hide.
  EXPECT_NE(
      address->find("ticket=ticket%2B%2F%3D0123456789abcdef&next=%2Fapp%2Fcalvory%2Fx%3Fy%3D1%23z"),
      std::string::npos);
  EXPECT_EQ(err, "[vebro-signin] start: shared session \u2192 ticket hand-off\n");
  EXPECT_EQ(calvory::signin::last_signed_out_stamp.load(), 1234);

  const auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].body, R"({"refreshToken":"old-refresh-token-0001"})");
  // The ticket is asked for with the access token from the refresh reply, so the refresh has to
  // come first.
  EXPECT_EQ(got[1].header("Authorization"), "Bearer new-access");
  auto now = lookup();
  ASSERT_EQ(now.kind, vs::RecordLookup::Kind::Found);
  EXPECT_EQ(now.record.user_id, "user-1");
  EXPECT_EQ(now.record.refresh_token, "new-refresh-token-0002");
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST_F(StartupTest, OutcomeTable) {
  // Untouched means the old record byte for byte. Refreshed means the refresh worked and its new
  // token was kept although the ticket step failed. Deleted means the platform refused the
  // session, so the record is of no more use.
  enum class After { Untouched, Refreshed, Deleted };
  struct Case {
    const char* path;
    Reply reply;
    const char* reason;
    After after;
  };
  // 401 and 403 count as a refusal at either step and cost the record. Everything else the
  // platform can do wrong here is offline: a 5xx status, a body that is not JSON, a missing
  // refresh token, no answer at all (the row ending in true sets hang) or a 15-byte ticket. Only a
  // new token that breaks the record's rules gives no-vault.
  const Case cases[] = {
      {"/api/auth/refresh", {401, "{}"}, "refused", After::Deleted},
      {"/api/auth/refresh", {403, "{}"}, "refused", After::Deleted},
      {"/api/auth/refresh", {502, "{}"}, "offline", After::Untouched},
      {"/api/auth/refresh", {200, "not json", "text/plain"}, "offline", After::Untouched},
      {"/api/auth/refresh", {200, R"({"token":"a"})"}, "offline", After::Untouched},
      {"/api/auth/refresh", {200, "{}", "application/json", true}, "offline", After::Untouched},
      // The platform's new refresh token does not fit the record: the old one stays.
      {"/api/auth/refresh",
       {200, R"({"token":"a","refreshToken":"short"})"},
       "no-vault",
       After::Untouched},
      {"/api/auth/refresh",
       {200, R"({"token":"a","refreshToken":"has space in it 0002"})"},
       "no-vault",
       After::Untouched},
      {"/api/sso/ticket", {403, "{}"}, "refused", After::Deleted},
      {"/api/sso/ticket", {500, "{}"}, "offline", After::Refreshed},
      {"/api/sso/ticket", {200, R"({"ticket":"fifteen-bytes--"})"}, "offline", After::Refreshed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.reply.status) + " " + c.reply.body);
    // Brings back the record and the good replies, since the row before may have deleted or
    // refreshed the one and overridden the other.
    SetUp();
    server.reply(c.path, c.reply);
    auto [address, err] = start();
    EXPECT_FALSE(address);
    EXPECT_EQ(err, std::string("[vebro-signin] start: own sign-in (") + c.reason + ")\n");
    auto now = lookup();
    switch (c.after) {
      case After::Untouched:
        ASSERT_EQ(now.kind, vs::RecordLookup::Kind::Found);
        EXPECT_EQ(vs::shared_record_to_json(now.record), old_json);
        break;
      case After::Refreshed:
        ASSERT_EQ(now.kind, vs::RecordLookup::Kind::Found);
        EXPECT_EQ(now.record.refresh_token, "new-refresh-token-0002");
        break;
      case After::Deleted:
        EXPECT_EQ(now.kind, vs::RecordLookup::Kind::Missing);
        break;
    }
    // The lock must be released on every path, or the next start would find it busy.
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
  }
}

TEST_F(StartupTest, CorruptEntryIsNoRecordAndIsLeftAlone) {
  // Well-formed JSON but without a refresh token, so the reader rejects it. Start-up then has
  // nothing to trade and asks the platform nothing.
  ASSERT_TRUE(vs::store_record_secret(ctx, R"({"v":1,"user_id":"u1"})"));
  auto [address, err] = start();
  EXPECT_FALSE(address);
  EXPECT_EQ(err, "[vebro-signin] start: own sign-in (no-record)\n");
  EXPECT_TRUE(server.requests().empty());
}

// The tabs around the 0 show that the value is trimmed before it is compared.
TEST_F(StartupTest, SwitchOffTouchesNothing) {
  ::setenv("VEBRO_SHARED_SIGNIN", "\t0\t", 1);
  fs::create_directories(dir);
  signin_test::write_file(dir / "signed-out-at", "1234\n");
  // The file holds 1234, so a value still at 0 afterwards shows that the switch is checked before
  // the stamp is taken.
  calvory::signin::last_signed_out_stamp.store(0);
  auto [address, err] = start();
  EXPECT_FALSE(address);
  EXPECT_EQ(err, "[vebro-signin] start: off\n");
  EXPECT_EQ(calvory::signin::last_signed_out_stamp.load(), 0);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(vs::shared_record_to_json(lookup().record), old_json);
}

// The baseline must not depend on getting the lock: the stamp 99 is taken over even though
// start-up gives up as busy and sends nothing.
TEST_F(StartupTest, BusyStillTakesTheStampBaseline) {
  fs::create_directories(dir);
  signin_test::write_file(dir / "signed-out-at", "99\n");
  signin_test::write_file(dir / "device.lock", "4242\n");
  calvory::signin::last_signed_out_stamp.store(0);
  auto [address, err] = start();
  EXPECT_FALSE(address);
  EXPECT_EQ(err, "[vebro-signin] start: own sign-in (busy)\n");
  EXPECT_EQ(calvory::signin::last_signed_out_stamp.load(), 99);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
