#pragma once
// The per-user sign-in directory shared by the platform's desktop apps: its location, the
// cross-process lock file "device.lock" and the sign-out stamp "signed-out-at".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/expected.h"

namespace vebro::signin {

// VEBRO_SIGNIN_DIR when set and not empty; else XDG_RUNTIME_DIR (or the temporary directory)
// joined with "vebro-signin-" and a hash of HOME. Never fails.
std::filesystem::path signin_dir();

struct LockError {
  enum class Kind { TimedOut, Io };
  Kind kind = Kind::TimedOut;
  std::string text;  // the operating system's error text for Io
};

// Guard of "device.lock": removes the file on destruction when this guard created it.
class DeviceLock {
 public:
  DeviceLock(std::filesystem::path path, bool held) : path_(std::move(path)), held_(held) {}
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock() { release(); }

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }
  // Removes the lock file (whatever it holds by now) when held; errors are ignored.
  void release();

 private:
  std::filesystem::path path_;
  bool held_ = false;
};

// Releasing by name; the guard's destructor does the same.
inline void release_device_lock(DeviceLock& guard) {
  guard.release();
}

inline constexpr std::chrono::milliseconds kLockWait{3000};

// Takes the lock, waiting up to `wait` (at least one attempt). Refuses a directory that is a
// symbolic link or belongs to another user (as Io), so nobody else can hold our lock.
support::Expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                             std::chrono::milliseconds wait);

// The sign-out stamp, 0 on any failure (also for a directory we do not own).
std::int64_t read_signed_out_at(const std::filesystem::path& dir);
// Parses stamp text: trimmed, optional sign, digits, within 64 bits; 0 otherwise.
std::int64_t parse_signed_out_at(std::string_view text);

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_millis();

namespace detail {
// Creates `dir` and its missing parents with mode 0777 (before umask).
support::Status create_dirs(const std::filesystem::path& dir);
}  // namespace detail

}  // namespace vebro::signin
