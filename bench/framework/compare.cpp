// Runs the bare program and the framework program alternately and prints both figures
// and their ratio. Needs a display (run it under xvfb-run).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/unique_fd.h"

// Each round runs one child at a time, reads its standard output through a pipe and parses it as
// one JSON object. main gathers three figures per program and round and reports medians over the
// rounds, so one disturbed round has little weight. If either child fails, it returns 1 without a
// report.
extern char** environ;

namespace {

std::optional<nlohmann::json> run(const char* program) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  support::UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy must be closed before reading: the pipe reports end of file only when no
  // writer is left, so read_all would wait for ever.
  write_end.reset();
  if (rc != 0) return std::nullopt;
  std::string out;
  // Drained before waitpid, since a child blocked on a full pipe would never exit.
  support::read_all(read_end.get(), out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// Needs a non-empty vector; sorting the by-value copy leaves the caller's order alone. {9, 5, 7}
// sorts to {5, 7, 9} and index 3 / 2 = 1 gives 7.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRounds = 3;
  std::vector<double> bare_med, bare_p99, bare_tp, fw_med, fw_p99, fw_tp;
  for (int i = 0; i < kRounds; ++i) {
    auto bare = run(BENCH_BARE);
    auto fw = run(BENCH_FRAMEWORK);
    if (!bare || !fw) {
      std::fprintf(stderr, "a benchmark program failed (is there a display?)\n");
      return 1;
    }
    bare_med.push_back((*bare)["median_us"]);
    bare_p99.push_back((*bare)["p99_us"]);
    bare_tp.push_back((*bare)["mib_per_s"]);
    fw_med.push_back((*fw)["median_us"]);
    fw_p99.push_back((*fw)["p99_us"]);
    fw_tp.push_back((*fw)["mib_per_s"]);
  }
  const double bm = median(bare_med), fm = median(fw_med);
  // The page sends 3001 no-ops, because 3001 arrivals give 3000 gaps.
  std::printf("no-op round trip, median of %d runs (3000 calls each):\n", kRounds);
  std::printf("  bare      median %8.1f us   p99 %8.1f us\n", bm, median(bare_p99));
  std::printf("  framework median %8.1f us   p99 %8.1f us\n", fm, median(fw_p99));
  // Lower is better here: 55 us against 50 us prints 1.10x. The target does not affect the exit
  // status.
  std::printf("  ratio     %.2fx (target: at most 1.20x)\n", fm / bm);
  std::printf("1 MiB string argument throughput:\n");
  std::printf("  bare      %8.1f MiB/s\n", median(bare_tp));
  std::printf("  framework %8.1f MiB/s\n", median(fw_tp));
  std::printf("  ratio     %.2fx of bare\n", median(fw_tp) / median(bare_tp));
  return 0;
}
