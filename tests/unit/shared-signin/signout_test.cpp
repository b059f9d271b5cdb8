// Sign-out everywhere against the real keyring and the loopback platform.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_support.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"
#include "vebro/signin/signout.h"

namespace {
using namespace vebro::signin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using signin_test::read_file;
using signin_test::write_file;

// At 23 bytes this passes the record's 16-byte minimum, so new_shared_record accepts it.
constexpr const char* kRefresh = "fake-refresh-token-1234";

class SignOutTest : public ::testing::Test {
 protected:
  // The order of these members matters: ctx is built from dir and the server's options, dir from
  // tmp, and members are constructed from top to bottom.
  signin_test::PlatformServer server;
  signin_test::TempDir tmp;
  fs::path dir = tmp.path() / "signin";
  SigninContext ctx = new_signin_context(dir, server.client_options());

  // An ASSERT that fails here returns from this helper only, not from the test that called it.
  void store_record() {
    auto record = new_shared_record("user-1", kRefresh);
    ASSERT_TRUE(store_record_secret(ctx, shared_record_to_json(*record)));
  }
  std::int64_t stamp() { return read_signed_out_at(dir); }
};

// The result has two layers: the outer one says whether the sign-out could run, the inner one
// whether a valid record was found. With no record nothing is sent, yet the stamp is still
// written.
TEST_F(SignOutTest, NoRecord) {
  const auto before = now_millis();
  auto result = sign_out_everywhere(ctx);
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_GE(stamp(), before);  // missing stamp: now
  EXPECT_LE(stamp(), now_millis());
  EXPECT_EQ(read_file(dir / "signed-out-at"), std::to_string(stamp()) + "\n");
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST_F(SignOutTest, RecordIsSignedOutDeletedAndStamped) {
  store_record();
  server.reply("/api/auth/logout", {200, "{}"});
  auto result = sign_out_everywhere(ctx);
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/api/auth/logout");
  // The platform is given the token out of the stored record, so the record has to be read before
  // it is deleted.
  EXPECT_EQ(got[0].body, std::string(R"({"everywhere":true,"refreshToken":")") + kRefresh + "\"}");
  EXPECT_EQ(read_shared_record(ctx).kind, RecordLookup::Kind::Missing);
  EXPECT_GT(stamp(), 0);
}

TEST_F(SignOutTest, PlatformUnreachableStillSignsOut) {
  store_record();
  // A port nobody listens on.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
  // back. The socket is closed without ever listening, so a connection to that port is refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  auto options = server.client_options();
  options.origin = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  ctx.client = HttpClient(options);

  auto result = sign_out_everywhere(ctx);
  ASSERT_TRUE(result);
  // Deleting the local record and writing the stamp must not depend on the platform's answer.
  EXPECT_TRUE(*result);
  EXPECT_EQ(read_shared_record(ctx).kind, RecordLookup::Kind::Missing);
  EXPECT_GT(stamp(), 0);
}

TEST_F(SignOutTest, StampAheadOfTheClockGrowsByOne) {
  fs::create_directories(dir);
  // One day ahead, in milliseconds. Stamps must grow with each sign-out, so a stamp in the future
  // becomes future + 1 instead of falling back to the present time.
  const std::int64_t future = now_millis() + 86'400'000;
  write_file(dir / "signed-out-at", std::to_string(future) + "\n");
  ASSERT_TRUE(sign_out_everywhere(ctx));
  EXPECT_EQ(stamp(), future + 1);
  // Text that is not a number counts as no stamp, so the next one is taken from the clock.
  write_file(dir / "signed-out-at", "garbage");
  const auto before = now_millis();
  ASSERT_TRUE(sign_out_everywhere(ctx));
  EXPECT_GE(stamp(), before);
}

TEST_F(SignOutTest, InvalidEntryIsRemovedToo) {
  ASSERT_TRUE(store_record_secret(ctx, "not a record"));
  auto result = sign_out_everywhere(ctx);
  // An entry that does not parse holds no token to send, so the platform is not asked and the
  // inner result is false, but the entry must still go. The check asks secret-tool directly, past
  // the library's own reader.
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(signin_test::run_command({"secret-tool", "lookup", "service", "io.vebro.desktop.signin",
                                      "username", "shared", "target", "default"})
                .exit_code,
            1);
}

TEST_F(SignOutTest, HeldLockIsBusyAndChangesNothing) {
  store_record();
  fs::create_directories(dir);
  write_file(dir / "device.lock", "1\n");
  // A short wait keeps the test quick; the lock file is never removed, so the whole wait runs out.
  ctx.lock_wait = 200ms;
  auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::busy());
  EXPECT_EQ(read_shared_record(ctx).kind, RecordLookup::Kind::Found);
  EXPECT_FALSE(fs::exists(dir / "signed-out-at"));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
