// The default collection is locked (keyring-session --locked): unavailable at once, and
// never an unlock prompt.
#include <gtest/gtest.h>

#include <chrono>

#include "test_support.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"
#include "vebro/signin/signout.h"

namespace {
using namespace vebro::signin;
using signin_test::TempDir;

TEST(KeyringLocked, StoreIsUnavailable) {
  TempDir dir;
  auto ctx = new_signin_context(dir.path());
  // One limit for all four operations. A call that opened an unlock prompt would wait for an
  // answer nobody gives and run past it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_shared_record(ctx).kind, RecordLookup::Kind::StoreUnavailable);
  EXPECT_FALSE(store_record_secret(ctx, R"([1,"u","abcdefghijklmnop"])"));
  EXPECT_FALSE(delete_record_secret(ctx));
  auto result = sign_out_everywhere(ctx);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SigninError::no_vault());
  // A stamp written here would record a sign-out that did not take place, so the failure must come
  // first.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "signed-out-at"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
