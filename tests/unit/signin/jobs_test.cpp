// The blocking jobs of the sign-in page commands against a real keyring and the loopback
// platform: what is sent, what is stored, the code texts and their log lines.
#include <gtest/gtest.h>

#include <chrono>

#include "signin/jobs.h"
#include "test_support.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"

namespace {
namespace fs = std::filesystem;
namespace vs = vebro::signin;
using calvory::signin::JobResult;
using signin_test::Reply;

constexpr const char* kTicket = "ticket-0123456789abcdef";
// The user id and refresh token of this reply end up in the stored record; the access token has no
// place in it.
const std::string kSession =
    R"({"user":{"id":"user-9"},"token":"session-access","refreshToken":"session-refresh-token-01"})";

// The jobs receive only the directory and the client options. ctx is the test's own view of the
// same keyring entry, used to prepare it and to look at it afterwards.
class JobsTest : public ::testing::Test {
 protected:
  signin_test::PlatformServer server;
  signin_test::TempDir tmp;
  fs::path dir = tmp.path() / "signin";
  vs::SigninContext ctx = vs::new_signin_context(dir, server.client_options());

  // Scripts a successful answer for each address the jobs use. Tests then override single paths,
  // and the failure table calls this again to undo the override of the row before.
  void SetUp() override {
    server.reply("/api/sso/ticket", {200, std::string(R"({"ticket":")") + kTicket + "\"}"});
    server.reply("/api/sso/client-session", {200, kSession});
    server.reply("/api/auth/logout", {200, "{}"});
  }

  // Runs a job, giving its result and its standard error.
  template <class Job>
  std::pair<JobResult, std::string> run(Job job) {
    // Capturing starts just before the job and ends right after it, so the text holds that job's
    // lines alone and can be compared whole.
    testing::internal::CaptureStderr();
    JobResult result = job();
    return {std::move(result), testing::internal::GetCapturedStderr()};
  }
  std::pair<JobResult, std::string> mint(const std::string& access) {
    return run(
        [&] { return calvory::signin::mint_shared_record(dir, access, server.client_options()); });
  }
  std::pair<JobResult, std::string> adopt(const std::string& ticket) {
    return run(
        [&] { return calvory::signin::adopt_shared_ticket(dir, ticket, server.client_options()); });
  }
  std::pair<JobResult, std::string> forget() {
    return run([&] { return calvory::signin::forget_shared_record(dir, server.client_options()); });
  }
  // Gives "" for anything but a readable record, so an entry that fails to parse looks the same as
  // a missing one.
  std::string stored() {
    auto lookup = vs::read_shared_record(ctx);
    return lookup.kind == vs::RecordLookup::Kind::Found ? vs::shared_record_to_json(lookup.record)
                                                        : "";
  }
};

// Success gives "", so a comparison with an expected code fails cleanly instead of asking a
// successful result for its error.
std::string error_of(const JobResult& r) {
  return r ? "" : r.error();
}

// The page's access token buys a ticket, the ticket buys a new session, and that session's refresh
// token is what gets stored. The page's own session is not the one shared.
TEST_F(JobsTest, MintTradesTheAccessTokenForASharedRecord) {
  auto [result, err] = mint(" page-access ");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(*result);
  EXPECT_EQ(err, "[vebro-signin] mint: shared record written\n");

  const auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].path, "/api/sso/ticket");
  EXPECT_EQ(got[0].body, R"({"panel":"lirn-desktop"})");
  EXPECT_EQ(got[0].header("Authorization"), "Bearer  page-access ");  // sent as received
  EXPECT_EQ(got[1].path, "/api/sso/client-session");
  EXPECT_EQ(got[1].body, std::string(R"({"ticket":")") + kTicket + "\"}");
  // The ticket alone vouches for the second request, so the page's access token must not travel
  // with it.
  EXPECT_FALSE(got[1].has_header("Authorization"));

  auto lookup = vs::read_shared_record(ctx);
  ASSERT_EQ(lookup.kind, vs::RecordLookup::Kind::Found);
  EXPECT_EQ(lookup.record.user_id, "user-9");
  EXPECT_EQ(lookup.record.refresh_token, "session-refresh-token-01");
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST_F(JobsTest, FailuresGiveTheirCodeAndLeaveTheRecordAsItWas) {
  auto old = vs::new_shared_record("user-1", "old-refresh-token-0001");
  ASSERT_TRUE(vs::store_record_secret(ctx, vs::shared_record_to_json(*old)));
  // The text includes updated_at, so even rewriting the same user and token with a new time would
  // show as a change.
  const std::string before = stored();
  struct Case {
    const char* path;
    Reply reply;
    const char* code;
  };
  // At either step 401 and 403 mean refused, while other error statuses such as 404 and 500 mean
  // unavailable. A 200 with an unusable body is bad-reply: not JSON, a ticket that is too short,
  // or an empty user id. A session that reads well but breaks a record rule, such as the space in
  // "user 9" or the nine-byte token, is no-vault.
  const Case cases[] = {
      {"/api/sso/ticket", {401, "{}"}, "refused"},
      {"/api/sso/ticket", {403, "{}"}, "refused"},
      {"/api/sso/ticket", {500, "{}"}, "unavailable"},
      {"/api/sso/ticket", {200, "<html>", "text/html"}, "bad-reply"},
      {"/api/sso/ticket", {200, R"({"ticket":"short"})"}, "bad-reply"},
      {"/api/sso/client-session", {403, "{}"}, "refused"},
      {"/api/sso/client-session", {404, "{}"}, "unavailable"},
      {"/api/sso/client-session",
       {200, R"({"user":{"id":""},"token":"a","refreshToken":"b"})"},
       "bad-reply"},
      // A reply the record cannot hold: the store is never asked.
      {"/api/sso/client-session",
       {200, R"({"user":{"id":"user 9"},"token":"a","refreshToken":"session-refresh-token-01"})"},
       "no-vault"},
      {"/api/sso/client-session",
       {200, R"({"user":{"id":"user-9"},"token":"a","refreshToken":"too-short"})"},
       "no-vault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " -> " + c.code);
    SetUp();
    server.reply(c.path, c.reply);
    auto [result, err] = mint("page-access");
    EXPECT_EQ(error_of(result), c.code);
    EXPECT_EQ(err, std::string("[vebro-signin] mint: ") + c.code + "\n");
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
  }
}

TEST_F(JobsTest, BlankTokenOrTicketIsRefusedBeforeTheLock) {
  // The no-break space U+00A0 counts as blank too, not just the ASCII ones.
  auto [minted, mint_err] = mint(" \t\n\u00a0");
  EXPECT_EQ(error_of(minted), "bad-token");
  EXPECT_EQ(mint_err, "[vebro-signin] mint: bad-token\n");
  auto [adopted, adopt_err] = adopt("   ");
  EXPECT_EQ(error_of(adopted), "bad-ticket");
  EXPECT_EQ(adopt_err, "[vebro-signin] adopt: bad-ticket\n");
  EXPECT_FALSE(fs::exists(dir));  // taking the lock would have made it
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(JobsTest, AdoptSendsTheTicketAsReceived) {
  // The spaces around the ticket matter: trimming serves only to detect a blank one, and the body
  // carries the text unchanged. Adopting starts from a ticket already in hand, so there is one
  // request where minting makes two.
  auto [result, err] = adopt(" given-ticket-0123456789 ");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(err, "[vebro-signin] adopt: shared record written\n");
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, R"({"ticket":" given-ticket-0123456789 "})");
  EXPECT_NE(stored(), "");
}

TEST_F(JobsTest, ALockHeldElsewhereGivesBusyAfterTheWait) {
  fs::create_directories(dir);
  // Writing the file is enough to hold the lock here; no other process takes part.
  signin_test::write_file(dir / "device.lock", "4242\n");
  const auto t0 = std::chrono::steady_clock::now();
  auto [result, err] = mint("page-access");
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(error_of(result), "busy");
  EXPECT_EQ(err, "[vebro-signin] mint: busy\n");
  // The jobs take no wait setting, so the test sits through the built-in wait. The lower bound
  // proves that the job kept trying instead of giving up at the first look.
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(fs::exists(dir / "device.lock"));  // not ours to remove
}

TEST_F(JobsTest, ForgetSaysWhetherARecordWasRemoved) {
  ASSERT_TRUE(mint("page-access").first);
  auto [removed, err] = forget();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_EQ(err, "[vebro-signin] forget: record removed\n");
  // Minting has already left two requests in the log, so the sign-out is the last one.
  EXPECT_EQ(server.requests().back().body,
            R"({"everywhere":true,"refreshToken":"session-refresh-token-01"})");
  EXPECT_EQ(stored(), "");
  const auto first = vs::read_signed_out_at(dir);
  EXPECT_GT(first, 0);

  auto [again, again_err] = forget();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(again_err, "[vebro-signin] forget: no record\n");
  // Strictly greater, even if both calls fall in the same millisecond, because a stamp that is not
  // behind the clock grows by one. Forgetting with no record still moves it.
  EXPECT_GT(vs::read_signed_out_at(dir), first);
}

TEST_F(JobsTest, ForgetWhileBusy) {
  fs::create_directories(dir);
  signin_test::write_file(dir / "device.lock", "4242\n");
  auto [result, err] = forget();
  EXPECT_EQ(error_of(result), "busy");
  EXPECT_EQ(err, "[vebro-signin] forget: busy\n");
  // Here 0 means that no stamp exists: a sign-out that could not take the lock must not announce
  // itself.
  EXPECT_EQ(vs::read_signed_out_at(dir), 0);
}

}  // namespace
