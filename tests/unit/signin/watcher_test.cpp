// The signed-out-elsewhere check and forget_here's follow-up over a recording window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "signin/commands.h"
#include "signin/watcher.h"

namespace {
namespace fs = std::filesystem;
using calvory::signin::last_signed_out_stamp;

// Drives the check and the follow-up through a fake window that counts clears and records
// addresses, against a stamp file in a per-process temporary directory. Two pieces of state decide
// the outcome, the signed-out-at file and last_signed_out_stamp, so the fixture resets both around
// its tests. A test writes a stamp, runs check(), then compares the keep flag, the captured
// standard error, the window's record and the stored stamp. The await_job test uses none of this
// and stops the pools halfway through.
constexpr const char* kStart = "https://app.vebro.io/app/calvory/other?x=1";
constexpr const char* kLine =
    "[vebro-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in "
    "wall\n";

// Has no base class: the functions under test accept it by its member functions alone, so these
// names and signatures must keep fitting their calls.
struct FakeWindow {
  bool gone = false;  // current_url fails
  bool refuse_navigate = false;
  int cleared = 0;
  std::vector<std::string> navigated;

  fw::Status clear_all_browsing_data() {
    ++cleared;
    return {};
  }
  fw::Status navigate(std::string url) {
    // A refused address is not recorded, so navigated lists accepted ones only.
    if (refuse_navigate) return support::fail("refused");
    navigated.push_back(std::move(url));
    return {};
  }
  fw::Expected<std::string> current_url() const {
    if (gone) return support::fail("gone");
    return std::string(kStart);
  }
};

class signin_watcher : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side apart; tests within one process reuse
  // the same path, which is why TearDown removes it.
  fs::path dir = fs::temp_directory_path() / ("signin-watch-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(dir);
    // The stamp outlives a test, so a value left by an earlier one would make small stamps look
    // old.
    last_signed_out_stamp.store(0);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // check reads it.
  void stamp(const std::string& text) { std::ofstream(dir / "signed-out-at") << text; }

  // Runs the check, giving its result and what it wrote to standard error.
  std::pair<bool, std::string> check(FakeWindow& window, const std::string& start = kStart) {
    testing::internal::CaptureStderr();
    const bool keep = calvory::signin::check_signed_out_elsewhere_in(dir, window, start);
    return {keep, testing::internal::GetCapturedStderr()};
  }
};

TEST_F(signin_watcher, OnlyANewerStampActs) {
  struct Case {
    const char* file;  // nullptr: no stamp file
    std::int64_t last;
    bool acts;
  };
  // A stamp acts when it parses and is greater than the last one: 5 after 4 acts, 5 after 5 and 4
  // after 5 do not. -3 after -4 acts too, so a negative stamp counts as a value.
  const Case cases[] = {
      {nullptr, 0, false}, {"", 0, false},  {"garbage\n", 0, false}, {"1700000000000\n", 0, true},
      {"5", 4, true},      {"5", 5, false}, {"4", 5, false},         {"-3", -4, true},
      {"-3", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(missing)");
    // Clears the previous row's file, or the missing-file row would read a stale stamp.
    fs::remove(dir / "signed-out-at");
    if (c.file) stamp(c.file);
    last_signed_out_stamp.store(c.last);
    FakeWindow window;
    auto [keep, err] = check(window);
    EXPECT_TRUE(keep);
    EXPECT_EQ(window.cleared, c.acts ? 1 : 0);
    EXPECT_EQ(window.navigated,
              c.acts ? std::vector<std::string>{kStart} : std::vector<std::string>{});
    EXPECT_EQ(err, c.acts ? kLine : "");
    EXPECT_EQ(last_signed_out_stamp.load(),
              c.acts ? vebro::signin::parse_signed_out_at(c.file) : c.last);
  }
}

TEST_F(signin_watcher, ActsOnceThenTakesTheStampAsSeen) {
  stamp("1700000000000\n");
  FakeWindow window;
  EXPECT_TRUE(check(window).first);
  EXPECT_EQ(last_signed_out_stamp.load(), 1700000000000);
  // The file still holds 1700000000000, which is now equal to the stored stamp and no longer
  // newer.
  EXPECT_TRUE(check(window).first);
  EXPECT_EQ(window.cleared, 1);
  EXPECT_EQ(window.navigated.size(), 1u);
}

TEST_F(signin_watcher, StopsWhenTheWindowIsGoneOrNavigationRefused) {
  FakeWindow gone;
  gone.gone = true;
  EXPECT_FALSE(check(gone).first);  // nothing new: the address query decides

  stamp("10");
  FakeWindow refusing;
  refusing.refuse_navigate = true;
  auto [keep, err] = check(refusing);
  EXPECT_FALSE(keep);
  // Clearing comes before navigating, so the cookies are gone even though the refusal ends the
  // watch.
  EXPECT_EQ(refusing.cleared, 1);
  EXPECT_EQ(err, kLine);
}

TEST_F(signin_watcher, UnparsableStartAddressStillClearsAndKeepsWatching) {
  stamp("10");
  FakeWindow window;
  auto [keep, err] = check(window, "not an address");
  EXPECT_TRUE(keep);
  EXPECT_EQ(window.cleared, 1);
  EXPECT_TRUE(window.navigated.empty());
  // Navigation is skipped for this start address and cannot report the loss, so the false result
  // has to come from current_url.
  window.gone = true;
  stamp("11");
  EXPECT_FALSE(check(window, "not an address").first);
}

TEST_F(signin_watcher, ForgetHereFollowUpSwapsInTheStampAndShowsTheBuiltInAddress) {
  const std::string builtin = "https://app.vebro.io/app/calvory?standalone=1&sv=1.0.0.2";
  stamp("42\n");
  // 42 is below 100, so a newer-than comparison would have kept 100.
  last_signed_out_stamp.store(100);  // swapped, not compared
  FakeWindow window;
  testing::internal::CaptureStderr();
  calvory::signin::forget_here_follow_up(dir, window, builtin);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[vebro-signin] forget: this app clears its cookies now\n");
  EXPECT_EQ(last_signed_out_stamp.load(), 42);
  EXPECT_EQ(window.cleared, 1);
  EXPECT_EQ(window.navigated, std::vector<std::string>{builtin});
  // Its own stamp does not make the watcher act afterwards.
  EXPECT_EQ(check(window).second, "");
}

TEST(signin_await_job, ResultOfTheJobOrWorkerWhenThePoolStops) {
  using calvory::signin::JobResult;
  const JobResult ok = calvory::signin::await_job([] { return JobResult(true); });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(*ok);
  const JobResult code =
      calvory::signin::await_job([]() -> JobResult { return support::fail("busy"); });
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "busy");

  // Must follow the two waits above, because await_job no longer runs its job after it.
  fw::App{}.cleanup_before_exit();  // stops the pools, as on the way out
  bool ran = false;
  // The wait has to return with an error instead of blocking on a job that will not start.
  const JobResult dropped = calvory::signin::await_job([&] {
    ran = true;
    return JobResult(true);
  });
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), "worker");
  EXPECT_FALSE(ran);
}

}  // namespace
