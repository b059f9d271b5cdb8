#pragma once
// The managed state of the update commands: the download in progress, if any.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace calvory {

struct UpdateSlot {
  std::mutex mutex;  // guards the three fields below
  std::optional<std::filesystem::path> path;
  std::uint64_t total = 0;  // expected size in bytes, 0 = unknown
  std::uint64_t received = 0;
};

}  // namespace calvory
