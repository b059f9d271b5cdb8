// The record's entry in a real gnome-keyring (private session, see keyring-session).
#include <gtest/gtest.h>

#include "test_support.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"

namespace {
using namespace vebro::signin;
using signin_test::run_command;
using signin_test::TempDir;

// Attribute names and values in turn, three pairs, in the flat form secret-tool takes on its
// command line.
const std::vector<std::string> kEntry = {
    "service", "io.vebro.desktop.signin", "username", "shared", "target", "default"};

// Builds the argument list as program, verb with options, then attributes: {"clear"} becomes
// secret-tool clear service io.vebro.desktop.signin username shared target default. The head is
// taken by value, so it can be extended in place.
std::vector<std::string> secret_tool(std::vector<std::string> head,
                                     const std::vector<std::string>& tail = kEntry) {
  head.insert(head.begin(), "secret-tool");
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Items matching the three attributes, as another client sees them.
int item_count() {
  auto found = run_command(secret_tool({"search", "--all"}));
  int count = 0;
  // Each item found prints one line starting with "label = ". The newline in the pattern keeps the
  // text from matching in the middle of a line.
  for (std::size_t pos = 0; (pos = found.out.find("\nlabel = ", pos)) != std::string::npos; ++pos)
    ++count;
  // The first line of the output has no newline before it, so the loop misses a label there. Two
  // items with one at the very start give 1 + 1.
  if (found.out.rfind("label = ", 0) == 0) ++count;
  return count;
}

// gtest builds a new fixture for each test, so the directory and context are fresh, but the
// keyring outlives them and has to be cleared in SetUp.
class KeyringTest : public ::testing::Test {
 protected:
  // Every test starts without the entry, whatever ran before it in the same keyring.
  void SetUp() override {
    (void)run_command(secret_tool({"clear"}));  // fails when there was nothing to clear
    // A fatal failure in SetUp keeps the test body from running against leftover entries.
    ASSERT_EQ(item_count(), 0);
  }

  TempDir dir;
  // Must stay below dir: members are initialised in the order they are declared, and this one uses
  // dir's path.
  SigninContext ctx = new_signin_context(dir.path());
};

TEST_F(KeyringTest, WriteReadDelete) {
  EXPECT_EQ(read_shared_record(ctx).kind, RecordLookup::Kind::Missing);
  EXPECT_TRUE(delete_record_secret(ctx));  // nothing there is fine

  auto record = new_shared_record("user-1", "fake-refresh-token-1234");
  ASSERT_TRUE(record);
  ASSERT_TRUE(store_record_secret(ctx, shared_record_to_json(*record)));
  auto lookup = read_shared_record(ctx);
  ASSERT_EQ(lookup.kind, RecordLookup::Kind::Found);
  EXPECT_TRUE(lookup.record == *record);

  auto newer = new_shared_record("user-2", "fake-refresh-token-5678");
  ASSERT_TRUE(store_record_secret(ctx, shared_record_to_json(*newer)));
  EXPECT_TRUE(read_shared_record(ctx).record == *newer);
  // The second record replaced the first. A store that only added items would leave two.
  EXPECT_EQ(item_count(), 1);

  ASSERT_TRUE(delete_record_secret(ctx));
  EXPECT_EQ(read_shared_record(ctx).kind, RecordLookup::Kind::Missing);
  EXPECT_EQ(item_count(), 0);
}

TEST_F(KeyringTest, EntryTextTable) {
  struct Case {
    std::string text;
    RecordLookup::Kind kind;
  };
  // An object needs v as the number 1, not the string "1", and a repeated key spoils it, while the
  // order of keys does not matter. The array form is read too. Readable text that is no record
  // counts as Missing, but bytes that are not UTF-8 count as StoreUnavailable.
  const Case cases[] = {
      {R"({"user_id":"u1","refresh_token":"abcdefghijklmnop","v":1})", RecordLookup::Kind::Found},
      {R"([1,"u","abcdefghijklmnop"])", RecordLookup::Kind::Found},
      {R"({"v":"1","user_id":"u1","refresh_token":"abcdefghijklmnop"})",
       RecordLookup::Kind::Missing},
      {R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", RecordLookup::Kind::Missing},
      {R"({"v":1,"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
       RecordLookup::Kind::Missing},
      {"a password of some other program", RecordLookup::Kind::Missing},
      {"", RecordLookup::Kind::Missing},
      {"\xff\xfe not text", RecordLookup::Kind::StoreUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The entry is not cleared between cases: each store replaces the text of the case before,
    // which is why the count stays at 1.
    ASSERT_TRUE(store_record_secret(ctx, c.text));
    EXPECT_EQ(read_shared_record(ctx).kind, c.kind);
    // Reading never changes the entry.
    EXPECT_EQ(item_count(), 1);
  }
}

TEST_F(KeyringTest, ReadsWhatAnotherClientStored) {
  const std::string json =
      R"({"v":1,"user_id":"peer","refresh_token":"peer-refresh-token-0","updated_at":7})";
  // The secret goes in through standard input, the second argument of run_command, as secret-tool
  // store does not take it on the command line.
  auto stored = run_command(secret_tool({"store", "--label=peer app"}), json);
  ASSERT_EQ(stored.exit_code, 0);
  auto lookup = read_shared_record(ctx);
  ASSERT_EQ(lookup.kind, RecordLookup::Kind::Found);
  EXPECT_EQ(lookup.record.user_id, "peer");
  EXPECT_EQ(lookup.record.updated_at, 7);
}

TEST_F(KeyringTest, AnotherClientFindsOurs) {
  auto record = new_shared_record("ours", "fake-refresh-token-1234");
  ASSERT_TRUE(store_record_secret(ctx, shared_record_to_json(*record)));
  auto looked_up = run_command(secret_tool({"lookup"}));
  ASSERT_EQ(looked_up.exit_code, 0);
  // Compared byte for byte, so another client gets the JSON with nothing added around it.
  EXPECT_EQ(looked_up.out, shared_record_to_json(*record));
}

TEST_F(KeyringTest, StoreLeavesExactlyOneItem) {
  // The differing extra attribute makes two separate items, yet a search by the three shared
  // attributes matches both.
  for (const char* extra : {"1", "2"}) {
    auto extra_attrs = kEntry;
    extra_attrs.insert(extra_attrs.end(), {"extra", extra});
    ASSERT_EQ(run_command(secret_tool({"store", "--label=other"}, extra_attrs), "old").exit_code,
              0);
  }
  ASSERT_EQ(item_count(), 2);
  auto record = new_shared_record("ours", "fake-refresh-token-1234");
  ASSERT_TRUE(store_record_secret(ctx, shared_record_to_json(*record)));
  // The store has to clear everything that matches the three attributes. Replacing only an item
  // with identical attributes would leave the two old ones behind.
  EXPECT_EQ(item_count(), 1);
  EXPECT_TRUE(read_shared_record(ctx).record == *record);
}

TEST_F(KeyringTest, OtherEntriesAreLeftAlone) {
  // Differs from our entry in the user name alone, so a store or delete that matched on fewer
  // attributes would hit it.
  const std::vector<std::string> other = {
      "service", "io.vebro.desktop.signin", "username", "someone", "target", "default"};
  ASSERT_EQ(run_command(secret_tool({"store", "--label=other"}, other), "keep").exit_code, 0);
  auto record = new_shared_record("ours", "fake-refresh-token-1234");
  ASSERT_TRUE(store_record_secret(ctx, shared_record_to_json(*record)));
  ASSERT_TRUE(delete_record_secret(ctx));
  EXPECT_EQ(run_command(secret_tool({"lookup"}, other)).out, "keep");
}

}  // namespace
