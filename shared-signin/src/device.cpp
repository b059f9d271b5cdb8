/*
 * Lets the processes of one user share a directory holding a lock file and a sign-out stamp.
 * signin_dir picks the path from the environment; acquire_device_lock creates it, checks its owner
 * and then competes for device.lock, which DeviceLock::release removes again. read_signed_out_at
 * makes the same owner check before it reads the stamp, and answers 0 when anything goes wrong.
 */
#include "vebro/signin/device.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/unique_fd.h"
#include "text.h"

namespace vebro::signin {
namespace fs = std::filesystem;

namespace {

// Work under the lock has to end within this time: the file's modification time is not renewed
// after the pid is written, so a longer hold looks like a crash.
constexpr auto kStaleAfter = std::chrono::seconds(20);
constexpr auto kRetryPause = std::chrono::milliseconds(40);

bool set_and_not_empty(const char* value) {
  return value != nullptr && *value != '\0';
}

// The directory must be a real directory of ours: the base may be a world-writable /tmp.
support::Expected<support::UniqueFd, std::string> open_own_dir(const fs::path& dir) {
  auto fd = support::open_fd(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) {
    // A symlink as the last component can show up as either error, because O_NOFOLLOW and
    // O_DIRECTORY are combined.
    if (errno == ELOOP || errno == ENOTDIR)
      return support::fail("sign-in directory is not a directory of its own");
    return support::fail(support::os_error_text(errno));
  }
  struct stat st {};
  // Checked through the open descriptor, so the answer is about the directory that was opened even
  // if the path changes meanwhile.
  if (::fstat(fd.get(), &st) != 0) return support::fail(support::os_error_text(errno));
  if (st.st_uid != ::geteuid()) return support::fail("sign-in directory belongs to another user");
  return fd;
}

}  // namespace

fs::path signin_dir() {
  // An explicit directory is used as it stands, without the per-user name added below. Empty
  // variables count as unset throughout.
  if (const char* explicit_dir = std::getenv("VEBRO_SIGNIN_DIR"); set_and_not_empty(explicit_dir))
    return fs::path(explicit_dir);

  fs::path base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); set_and_not_empty(runtime)) {
    base = runtime;
  } else if (const char* tmp = std::getenv("TMPDIR"); set_and_not_empty(tmp)) {
    base = tmp;
  } else {
    base = "/tmp";
  }

  // Low 32 bits of FNV-1a over HOME: the same name in every app of the same user.
  std::string_view home;
  if (const char* h = std::getenv("HOME"); h != nullptr && detail::is_valid_utf8(h)) home = h;
  std::uint32_t hash = 0x84222325u;
  // Unsigned wrap-around is what keeps just the low 32 bits. With HOME unset, empty or not UTF-8
  // the loop does not run and the suffix is 84222325.
  for (unsigned char b : home) hash = (hash ^ b) * 0x1B3u;
  char name[32];
  std::snprintf(name, sizeof name, "vebro-signin-%08x", static_cast<unsigned>(hash));
  return base / name;
}

namespace detail {

support::Status create_dirs(const fs::path& dir) {
  if (dir.empty()) return support::fail(support::os_error_text(ENOENT));
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(partial.c_str(), 0777) == 0) continue;
    // Saved first, since the stat below may overwrite errno.
    int err = errno;
    struct stat st {};
    // An existing directory is fine, also when another process has just made it. stat follows
    // links, so a symlinked parent passes; open_own_dir is stricter about the last component.
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return support::fail(support::os_error_text(err));
  }
  return {};
}

}  // namespace detail

// Clearing the source's flag leaves one object responsible for the file, so it is not unlinked
// twice.
DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far must go first, or its file would stay behind until it counts as stale.
    release();
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

void DeviceLock::release() {
  if (!held_) return;
  ::unlink(path_.c_str());
  held_ = false;
}

// Tries at least once, even with a zero wait, then about every 40 ms. The limit is tested before
// the pause, so the call can overrun it by roughly one pause.
support::Expected<DeviceLock, LockError> acquire_device_lock(const fs::path& dir,
                                                             std::chrono::milliseconds wait) {
  if (auto made = detail::create_dirs(dir); !made)
    return support::Unexpected{LockError{LockError::Kind::Io, made.error()}};
  auto dir_fd = open_own_dir(dir);
  if (!dir_fd) return support::Unexpected{LockError{LockError::Kind::Io, dir_fd.error()}};
  (void)::fchmod(dir_fd->get(), 0700);

  const fs::path path = dir / "device.lock";
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // O_EXCL makes creation itself the lock: of several processes trying at once, one succeeds and
    // the rest get EEXIST. Any other error ends the attempt as Io.
    auto fd = support::open_fd(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd) {
      // For people only; the lock counts as held even when this write fails.
      (void)support::write_all(fd.get(), std::to_string(::getpid()) + "\n");
      return DeviceLock(path, true);
    }
    if (errno != EEXIST) {
      return support::Unexpected{LockError{LockError::Kind::Io, support::os_error_text(errno)}};
    }

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      auto to_ns = [](const timespec& t) {
        // The 128-bit type keeps seconds times a billion from overflowing for any file time.
        return static_cast<__int128>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
      };
      const __int128 age = to_ns(now) - to_ns(st.st_mtim);
      const __int128 stale_ns = std::chrono::nanoseconds(kStaleAfter).count();
      // A file dated in the future, as after the clock was set back, gives a negative age and
      // counts as held.
      if (age >= 0 && age > stale_ns) {
        // A crashed holder: break it and try again at once. A file we cannot remove falls
        // through to the wait, so the loop still ends.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) continue;
      }
    }
    if (std::chrono::steady_clock::now() - start >= wait)
      return support::Unexpected{LockError{LockError::Kind::TimedOut, {}}};
    std::this_thread::sleep_for(kRetryPause);
  }
}

// from_chars takes no leading plus, so one is stripped by hand. "+5\n" gives 5 and "-7" gives -7;
// "+-5", "12x" and numbers beyond 64 bits give 0.
std::int64_t parse_signed_out_at(std::string_view text) {
  if (!detail::is_valid_utf8(text)) return 0;
  text = detail::trim_unicode_space(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0;
  }
  if (text.empty() || text == "-") return 0;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::int64_t read_signed_out_at(const fs::path& dir) {
  auto dir_fd = open_own_dir(dir);
  if (!dir_fd) return 0;
  // Opened relative to the checked directory rather than by path, so the file comes from the
  // directory whose owner was verified.
  support::UniqueFd fd(::openat(dir_fd->get(), "signed-out-at", O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  std::string text;
  if (!support::read_all(fd.get(), text)) return 0;
  return parse_signed_out_at(text);
}

std::int64_t now_millis() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace vebro::signin
