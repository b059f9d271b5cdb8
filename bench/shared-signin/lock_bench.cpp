// Device lock: acquire + release per second without contention, and with several processes
// contending for a fixed number of rounds, with each process's share (starvation shows as 0).
//
//   shared_signin_lock_bench [processes=8] [rounds=1000] [hold_us] [pause_us]
//
// hold_us: time spent holding the lock per round; pause_us: time between rounds of a process.
// Without them it runs two cases: back to back (hold 0, pause 0: the worst case for the
// sleep-and-retry lock, whose releasing process may take it straight back) and spaced
// (hold 100 us, pause 45 ms: more than the 40 ms retry sleep, as real sign-in operations are).
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vebro/signin/device.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vebro::signin::acquire_device_lock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Shared {
  std::atomic<long> rounds_done;
  std::atomic<long> overlaps;
  std::atomic<int> inside;
  long per_process[64];
};

// One contended run; false when two processes ever held the lock together or one failed.
bool contend(const fs::path& dir, int processes, long rounds, int hold_us, int pause_us) {
  // The processes share the rounds; the counter lives in shared memory and is
  // only touched while holding the lock.
  void* mem =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return false;
  auto* shared = new (mem) Shared{};
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      for (;;) {
        auto lock = acquire_device_lock(dir, std::chrono::seconds(60));
        if (!lock) ::_exit(3);
        if (shared->inside.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
        const bool done = shared->rounds_done.load() >= rounds;
        if (!done) {
          shared->rounds_done.fetch_add(1);
          shared->per_process[p]++;
          if (hold_us > 0) ::usleep(hold_us);
        }
        shared->inside.fetch_sub(1);
        lock->release();
        if (done) ::_exit(0);
        if (pause_us > 0) ::usleep(pause_us);
      }
    }
    children.push_back(pid);
  }
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  const double contended = seconds(Clock::now() - start);
  std::printf(
      "contended: %d processes, %ld rounds in %.3f s = %.0f ops/s (hold %d us, pause %d us)\n",
      processes, rounds, contended, rounds / contended, hold_us, pause_us);
  long min_share = rounds, max_share = 0;
  std::printf("per process:");
  for (int p = 0; p < processes; ++p) {
    std::printf(" %ld", shared->per_process[p]);
    min_share = std::min(min_share, shared->per_process[p]);
    max_share = std::max(max_share, shared->per_process[p]);
  }
  std::printf(
      "\nfewest %ld, most %ld rounds; starved processes: %ld; overlapping holders: %ld; "
      "failed processes: %d\n",
      min_share, max_share,
      static_cast<long>(std::count(shared->per_process, shared->per_process + processes, 0)),
      shared->overlaps.load(), failed);
  const bool ok = shared->overlaps.load() == 0 && failed == 0;
  ::munmap(mem, sizeof(Shared));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int processes = std::clamp(argc > 1 ? std::atoi(argv[1]) : 8, 1, 64);
  const long rounds = argc > 2 ? std::atol(argv[2]) : 1000;
  const int hold_us = argc > 3 ? std::atoi(argv[3]) : 0;
  const int pause_us = argc > 4 ? std::atoi(argv[4]) : 0;

  std::string pattern = (fs::temp_directory_path() / "signin-bench.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = fs::path(pattern) / "signin";

  // Uncontended.
  constexpr int kSolo = 20000;
  auto start = Clock::now();
  for (int i = 0; i < kSolo; ++i) {
    auto lock = acquire_device_lock(dir, std::chrono::seconds(3));
    if (!lock) return 1;
  }
  const double solo = seconds(Clock::now() - start);
  std::printf("uncontended: %d acquire+release in %.3f s = %.0f ops/s (%.1f us each)\n", kSolo,
              solo, kSolo / solo, solo / kSolo * 1e6);

  bool ok = true;
  if (argc > 3) {
    ok = contend(dir, processes, rounds, hold_us, pause_us);
  } else {
    ok = contend(dir, processes, rounds, 0, 0);
    ok = contend(dir, processes, rounds, 100, 45000) && ok;
  }
  fs::remove_all(pattern);
  return ok ? 0 : 1;
}
