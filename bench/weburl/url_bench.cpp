// Parse + serialise throughput over a generated corpus of realistic URLs; "per_url" is the
// time for one URL.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "weburl/url.h"

namespace {

// A small deterministic generator, so every run measures the same corpus.
struct Lcg {
  // Each generator starts from the same state and make_corpus creates its own, so the corpus
  // depends on count alone.
  std::uint64_t state = 0x2545f4914f6cdd1dULL;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The high bits are kept because the low bits of a generator modulo a power of two repeat
    // quickly, and callers reduce the result by small numbers.
    return static_cast<std::uint32_t>(state >> 33);
  }
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[next() % N];
  }
};

// Mixes plain names with upper case, IP addresses and a non-ASCII name. That name's literal is
// split after \xbc because the c that follows would be read as another hex digit.
const char* const kHosts[] = {"app.vebro.io",
                              "www.vebro.io",
                              "cdn.example.com",
                              "EXAMPLE.org",
                              "localhost",
                              "127.0.0.1",
                              "[2001:db8::1]",
                              "sub.domain.co.uk",
                              "b\xc3\xbc"
                              "cher.de",
                              "api.service.internal"};
const char* const kSegments[] = {"app",   "calvory", "index.html", "static", "js", "v1",
                                 "users", "42",      "a b",        "%7E",    "..", "."};
const char* const kQueries[] = {"", "?standalone=1&sv=1.0.0.2", "?q=hello+world", "?a=1&b=2&c",
                                "?utm_source=x&utm_medium=y"};
// The empty entry stands twice, so about half the URLs get no fragment.
const char* const kFragments[] = {"", "", "#top", "#section-2"};

std::vector<std::string> make_corpus(std::size_t count) {
  Lcg rng;
  std::vector<std::string> corpus;
  corpus.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string url;
    // The ten cases give about 40% https, 20% http, 10% file and 30% relative URLs.
    switch (rng.next() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        url = "https://";
        url += rng.pick(kHosts);
        break;
      case 4:
      case 5:
        url = "http://";
        if (rng.next() % 4 == 0) url += "user:pass@";
        url += rng.pick(kHosts);
        // Ports run from 1024 to 1024 + 59999 = 61023, which stays inside the 16-bit range.
        if (rng.next() % 2) url += ":" + std::to_string(1024 + rng.next() % 60000);
        break;
      case 6:
        url = "file:///home/user";
        break;
      default:
        url.clear();  // relative to the base
        break;
    }
    std::size_t depth = 1 + rng.next() % 5;
    for (std::size_t d = 0; d < depth; ++d) {
      // A relative URL gets no leading slash, so it resolves against the base's directory:
      // users/42 becomes the path /app/calvory/users/42.
      if (!url.empty() || d > 0) url += "/";
      url += rng.pick(kSegments);
    }
    url += rng.pick(kQueries);
    url += rng.pick(kFragments);
    corpus.push_back(std::move(url));
  }
  return corpus;
}

void BM_ParseAndSerialise(benchmark::State& state) {
  // Corpus and base are made before the timed loop, so their cost stays out of the figures.
  const auto corpus = make_corpus(4096);
  const auto base = weburl::Url::parse("https://app.vebro.io/app/calvory/index.html?x=1");
  std::size_t bytes = 0;
  for (const auto& url : corpus) bytes += url.size();
  for (auto _ : state) {
    for (const auto& input : corpus) {
      auto url = weburl::Url::parse(input, &*base);
      if (url) benchmark::DoNotOptimize(url->href());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // The rate is URLs per second over all iterations, and inverting it gives the time per URL: 4096
  // URLs in 2048 us show as 0.5 us.
  state.counters["per_url"] = benchmark::Counter(
      static_cast<double>(corpus.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseAndSerialise)->Unit(benchmark::kMicrosecond);

void BM_ParseAsciiHttps(benchmark::State& state) {
  for (auto _ : state) {
    auto url = weburl::Url::parse("https://app.vebro.io/app/calvory?standalone=1&sv=1.0.0.2");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseAsciiHttps);

// Covers what the ASCII case skips: the host has to be converted to its xn-- form and the accented
// letters of the path percent-encoded.
void BM_ParseIdn(benchmark::State& state) {
  for (auto _ : state) {
    auto url = weburl::Url::parse(
        "https://b\xc3\xbc"
        "cher.example/\xc3\xa9t\xc3\xa9");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseIdn);

}  // namespace

BENCHMARK_MAIN();
