#pragma once
// The page both benchmark programs load: the same loop over a `send(cmd, args)` that each
// program defines over its own channel, and `finish(results)`.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr std::string_view kBenchLoop = R"JS(
(function () {
  // Timing is taken by the host from the arrival of each call: the page's clock is coarse.
  async function run() {
    for (let i = 0; i < 300; i++) await send('warm', {});
    for (let i = 0; i < 3001; i++) await send('noop', {});
    const big = 'x'.repeat(1 << 20);
    await send('warm', { data: big });
    for (let i = 0; i < 41; i++) await send('big', { data: big });
    finish({});
  }
  window.addEventListener('load', function () { run(); });
})();
)JS";

// Collects the arrival times of the calls and turns them into the printed figures.
struct Clock {
  std::vector<std::int64_t> noop, big;  // microseconds
  void arrived(std::string_view cmd, std::int64_t now_us) {
    if (cmd == "noop")
      noop.push_back(now_us);
    else if (cmd == "big")
      big.push_back(now_us);
  }
  std::string figures() const {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < noop.size(); ++i) gaps.push_back(double(noop[i] - noop[i - 1]));
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    const double p99 = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
    const double seconds = big.size() > 1 ? double(big.back() - big.front()) / 1e6 : 0;
    const double mib_per_s = seconds > 0 ? double(big.size() - 1) / seconds : 0;
    return "{\"median_us\":" + std::to_string(median) + ",\"p99_us\":" + std::to_string(p99) +
           ",\"mib_per_s\":" + std::to_string(mib_per_s) + "}";
  }
};

}  // namespace bench
