// The sign-in directory, the device lock and the sign-out stamp, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "test_support.h"
#include "vebro/signin/device.h"

namespace {
using namespace vebro::signin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using signin_test::read_file;
using signin_test::TempDir;
using signin_test::write_file;

// Puts one environment variable back when the scope ends. The environment belongs to the whole
// process, so without this a value set in one test would reach the tests run after it.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
    // returned. An unset variable leaves old_ empty, which the destructor keeps apart from one
    // that was set to "".
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Null removes the variable, while "" sets it to an empty value. The directory table needs both
  // states.
  void set(const char* value) {
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Holds the caller's pointer, not a copy, so the name must outlive this object. String literals
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

// The reference the app's name must agree with: low 32 bits of 64-bit FNV-1a.
std::string reference_name(std::string_view home) {
  // With an empty home the loop never runs and the starting value itself is the result: its low 32
  // bits give 84222325, the suffix seen in the table below. The loop reads unsigned bytes, since a
  // signed char of 0x80 or more would be sign-extended and change the hash.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : home) h = (h ^ b) * 0x100000001b3ull;
  char buf[32];
  // The %08x keeps leading zeros, so the suffix has eight digits for any hash.
  std::snprintf(buf, sizeof buf, "vebro-signin-%08x", static_cast<unsigned>(h & 0xFFFFFFFFu));
  return buf;
}

TEST(SigninDir, Table) {
  ScopedEnv dir("VEBRO_SIGNIN_DIR"), runtime("XDG_RUNTIME_DIR"), tmp("TMPDIR"), home("HOME");
  struct Case {
    const char* dir;
    const char* runtime;
    const char* tmp;
    const char* home;
    std::string expected;
  };
  // Order of choice: a non-empty VEBRO_SIGNIN_DIR is used as it stands, even when relative; then
  // XDG_RUNTIME_DIR, TMPDIR and /tmp, each with the hashed name added. An empty variable counts as
  // unset. A HOME that is not valid UTF-8 ends up with the same suffix as no HOME.
  const Case cases[] = {
      {"/x/y", "/run/u", "/t", "/home/a", "/x/y"},
      {"x", nullptr, nullptr, nullptr, "x"},
      {"", "/run/u", "/t", nullptr, "/run/u/vebro-signin-84222325"},
      {nullptr, "/run/u", "/t", "", "/run/u/vebro-signin-84222325"},
      {nullptr, "", "/t", nullptr, "/t/vebro-signin-84222325"},
      {nullptr, nullptr, nullptr, nullptr, "/tmp/vebro-signin-84222325"},
      {nullptr, nullptr, "", nullptr, "/tmp/vebro-signin-84222325"},
      {nullptr, "/run/u", nullptr, "/home/a", "/run/u/" + reference_name("/home/a")},
      {nullptr, "/run/u", nullptr, "/home/b", "/run/u/" + reference_name("/home/b")},
      {nullptr, "/run/u", nullptr, "/home/\xff", "/run/u/vebro-signin-84222325"},
  };
  for (const auto& c : cases) {
    dir.set(c.dir);
    runtime.set(c.runtime);
    tmp.set(c.tmp);
    home.set(c.home);
    EXPECT_EQ(signin_dir().string(), c.expected);
  }
  // Guards the table itself: if both homes hashed alike, their two rows could not show that HOME
  // matters.
  EXPECT_NE(reference_name("/home/a"), reference_name("/home/b"));
}

// A failed ASSERT in here only leaves this helper. The test records the failure but goes on with
// the file's old time.
void set_mtime(const fs::path& path, std::chrono::seconds offset_from_now) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // A negative offset makes the file older: -21s gives it an age of 21 seconds from now.
  times[0].tv_sec += offset_from_now.count();
  // utimensat takes the access time first and the modification time second, so both entries must
  // be filled.
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SigninLock, TakesAndReleases) {
  TempDir tmp;
  // Neither "a" nor "b" exists yet, so taking the lock has to create the whole chain.
  const fs::path dir = tmp.path() / "a" / "b";
  {
    auto lock = acquire_device_lock(dir, 3s);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(read_file(dir / "device.lock"), std::to_string(::getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits as well, so this demands exactly 0700 and
    // none of those set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Ownership moves with the object. Both objects are destroyed at the end of this block, and
    // the check after it shows that the file is gone by then without a call to release().
    DeviceLock moved = std::move(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_TRUE(moved.held());
  }
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST(SigninLock, NarrowsAnExistingDirectory) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "d";
  // The directory is there before the lock is taken, so a mode applied only on creation would
  // leave it open to group and others.
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  auto lock = acquire_device_lock(dir, 3s);
  ASSERT_TRUE(lock);
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
}

TEST(SigninLock, ReleaseRemovesWhateverTheFileHolds) {
  TempDir tmp;
  auto lock = acquire_device_lock(tmp.path(), 3s);
  ASSERT_TRUE(lock);
  // The content no longer matches this process's pid. Release goes by the path and does not
  // compare what the file holds.
  write_file(tmp.path() / "device.lock", "someone else\n");
  lock->release();
  EXPECT_FALSE(fs::exists(tmp.path() / "device.lock"));
  lock->release();  // once only
}

TEST(SigninLock, StaleFileIsBrokenAtOnce) {
  TempDir tmp;
  write_file(tmp.path() / "device.lock", "1\n");
  // One second past the limit, which lies near 20 seconds: the 19 second file further down has to
  // wait about one second more before it is broken.
  set_mtime(tmp.path() / "device.lock", -21s);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(tmp.path(), 3s);
  ASSERT_TRUE(lock);
  EXPECT_LT(seconds_since(start), 1.0);  // broken without waiting
  // Our pid in place of "1" shows that the file was made anew and not merely taken over.
  EXPECT_EQ(read_file(tmp.path() / "device.lock"), std::to_string(::getpid()) + "\n");
}

TEST(SigninLock, FreshFileIsWaitedOut) {
  TempDir tmp;
  write_file(tmp.path() / "device.lock", "1\n");
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(tmp.path(), 3s);
  const double took = seconds_since(start);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  // The whole wait must be used up, as the file is only about 3 seconds old at the end and still
  // far from stale. The upper bound leaves a second for the last attempt and a slow machine.
  EXPECT_GE(took, 3.0);
  EXPECT_LT(took, 4.0);
  // Giving up must not remove the holder's file.
  EXPECT_TRUE(fs::exists(tmp.path() / "device.lock"));
}

// The age is checked on every attempt: a 19 s old file turns stale during the wait.
TEST(SigninLock, NineteenSecondOldFileTurnsStaleWhileWaiting) {
  TempDir tmp;
  write_file(tmp.path() / "device.lock", "1\n");
  set_mtime(tmp.path() / "device.lock", -19s);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(tmp.path(), 3s);
  const double took = seconds_since(start);
  ASSERT_TRUE(lock);
  // 19 s of age plus about 1 s of waiting reaches the limit, so success before 0.9 s would mean
  // the file was broken too early. The upper bound lies under the 3 s wait, so the lock came from
  // the file's age and not from a last try at the deadline.
  EXPECT_GT(took, 0.9);
  EXPECT_LT(took, 2.5);
}

TEST(SigninLock, FutureFileIsNeverBroken) {
  TempDir tmp;
  write_file(tmp.path() / "device.lock", "1\n");
  // The age comes out negative here, about -3600 s. Taking its absolute value, or computing it
  // unsigned, would make the file look stale.
  set_mtime(tmp.path() / "device.lock", 3600s);
  auto lock = acquire_device_lock(tmp.path(), 300ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_EQ(read_file(tmp.path() / "device.lock"), "1\n");
}

TEST(SigninLock, ZeroWaitStillTriesOnce) {
  TempDir tmp;
  // The deadline has passed as soon as it is set, so it must be checked after the first attempt
  // and not before it.
  EXPECT_TRUE(acquire_device_lock(tmp.path(), 0ms));
}

// A stale "file" that cannot be removed (here a non-empty directory) must not spin forever.
TEST(SigninLock, UnremovableStaleLockEndsAtTheDeadline) {
  TempDir tmp;
  ASSERT_TRUE(fs::create_directories(tmp.path() / "device.lock" / "x"));
  // The time is set after "x" is made, because adding an entry to a directory renews that
  // directory's modification time.
  set_mtime(tmp.path() / "device.lock", -60s);
  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(tmp.path(), 500ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_LT(seconds_since(start), 1.5);
}

TEST(SigninLock, DirectoryThatCannotBeMadeIsIo) {
  TempDir tmp;
  // A plain file stands where a parent directory is needed.
  write_file(tmp.path() / "file", "");
  auto lock = acquire_device_lock(tmp.path() / "file" / "dir", 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  // Error 17 comes from trying to create "file" itself. Creating "file/dir" directly would report
  // that a path component is not a directory.
  EXPECT_EQ(lock.error().text, "File exists (os error 17)");
}

// Someone else's directory, or a link to one, in a shared /tmp: no lock, no stamp.
TEST(SigninLock, UnsafeDirectoriesAreRefused) {
  TempDir tmp;
  const fs::path real = tmp.path() / "real";
  ASSERT_TRUE(fs::create_directory(real));
  write_file(real / "signed-out-at", "5\n");
  // Shows that the stamp is readable through the real path, so the 0 read through the link below
  // comes from refusing the link.
  EXPECT_EQ(read_signed_out_at(real), 5);

  const fs::path link = tmp.path() / "link";
  fs::create_directory_symlink(real, link);
  auto via_link = acquire_device_lock(link, 100ms);
  ASSERT_FALSE(via_link);
  EXPECT_EQ(via_link.error().kind, LockError::Kind::Io);
  EXPECT_EQ(read_signed_out_at(link), 0);
  // The refusal has to come before the lock file is created, or the file would appear in the
  // link's target.
  EXPECT_FALSE(fs::exists(real / "device.lock"));

  // The link checks above have already run and still count. Only the part about ownership is
  // skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "handing a directory to another user needs root";
  // The caller is root here and could write to the directory whoever owns it, so the refusal must
  // come from comparing owners and not from a failed write.
  ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
  auto foreign = acquire_device_lock(real, 100ms);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().kind, LockError::Kind::Io);
  EXPECT_EQ(foreign.error().text, "sign-in directory belongs to another user");
  EXPECT_EQ(read_signed_out_at(real), 0);
  EXPECT_FALSE(fs::exists(real / "device.lock"));
}

// Several processes hammer the lock; a marker made with O_EXCL inside the critical section
// would fail if two ever held it at once.
TEST(SigninLock, ProcessesNeverHoldItTogether) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "shared";
  const fs::path marker = tmp.path() / "inside";
  // 240 rounds in all, each holding the lock for at least half a millisecond. That makes about
  // 0.12 s of holding, so a 20 s wait leaves ample room for retries.
  constexpr int kProcesses = 6, kRounds = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child reports through its exit code, as a gtest failure recorded in it would not reach
      // the parent. It leaves by _exit, which runs no destructors: TempDir's would act on a
      // directory the others still use. The lock is therefore scoped to the loop body, so that it
      // is released on every round and on both breaks.
      int code = 0;
      for (int r = 0; r < kRounds && code == 0; ++r) {
        auto lock = acquire_device_lock(dir, 20s);
        if (!lock) {
          code = 3;
          break;
        }
        // The marker lies beside the lock directory, and O_EXCL makes the open fail if another
        // process has it in place.
        int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0) {
          code = 2;
          break;
        }
        ::close(fd);
        ::usleep(500);
        ::unlink(marker.c_str());
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: two holders at once, 3: lock not taken";
  }
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

TEST(SigninStamp, ParseTable) {
  // Surrounding white space is dropped, including U+00A0 and U+3000; then one optional sign and
  // ASCII digits must make up the rest. Anything else, and any number outside 64 bits, gives 0, so
  // a caller cannot tell bad text from a real 0. INT64_MIN must parse although its digits without
  // the sign do not fit.
  const std::pair<std::string, std::int64_t> cases[] = {
      {"1700000000000\n", 1700000000000},
      {" +5 ", 5},
      {"-3", -3},
      {"7\r\n", 7},
      {"\u00A042\u3000", 42},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"12a", 0},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"99999999999999999999", 0},
      {"9223372036854775808", 0},
      {"+-3", 0},
      {"--3", 0},
      {"1 2", 0},
      {"0x10", 0},
      {"\xff"
       "5",
       0},
      {"\xEF\xBC\x91", 0},  // a full-width digit
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_signed_out_at(text), value);
  }
}

TEST(SigninStamp, ReadsTheFile) {
  TempDir tmp;
  // A directory without the file and a directory that does not exist both read as 0, without an
  // error.
  EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
  EXPECT_EQ(read_signed_out_at(tmp.path() / "missing"), 0);
  write_file(tmp.path() / "signed-out-at", "1700000000000\n");
  EXPECT_EQ(read_signed_out_at(tmp.path()), 1700000000000);
  write_file(tmp.path() / "signed-out-at", "");
  EXPECT_EQ(read_signed_out_at(tmp.path()), 0);
}

}  // namespace
