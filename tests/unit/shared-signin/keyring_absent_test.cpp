// No Secret Service on the bus at all (keyring-session --no-service).
#include <gtest/gtest.h>

#include <chrono>

#include "test_support.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"
#include "vebro/signin/signout.h"

namespace {
using namespace vebro::signin;
using signin_test::TempDir;

TEST(KeyringAbsent, EveryOperationFailsQuickly) {
  TempDir dir;
  auto ctx = new_signin_context(dir.path());
  // The context is made before the clock starts, so the two second limit covers just the three
  // store calls together.
  const auto start = std::chrono::steady_clock::now();
  auto lookup = read_shared_record(ctx);
  EXPECT_EQ(lookup.kind, RecordLookup::Kind::StoreUnavailable);
  EXPECT_FALSE(lookup.error.empty());
  // The text is a well-formed record, so the failure comes from the absent store and not from the
  // content.
  EXPECT_FALSE(store_record_secret(ctx, R"([1,"u","abcdefghijklmnop"])"));
  EXPECT_FALSE(delete_record_secret(ctx));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(KeyringAbsent, SignOutIsNoVaultAndChangesNothing) {
  signin_test::PlatformServer server;
  TempDir dir;
  // A stamp with a known value makes an unwanted overwrite visible at the end.
  signin_test::write_file(dir.path() / "signed-out-at", "5\n");
  auto ctx = new_signin_context(dir.path(), server.client_options());
  auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::no_vault());
  // The store has to be tried before the platform is called: with no vault, no request may go out.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(signin_test::read_file(dir.path() / "signed-out-at"), "5\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "device.lock"));
}

}  // namespace
