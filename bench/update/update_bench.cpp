// A page sends the installer as base64 text in chunks; each chunk is decoded and appended on
// the main thread, so their cost is time the event loop stands still.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "main/update.h"

namespace {

std::string base64_of(std::size_t bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes + 2) / 3 * 4);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < (bytes + 2) / 3 * 4; ++i) {
    seed = seed * 1103515245u + 12345u;
    out += kAlphabet[(seed >> 16) & 63];
  }
  return out;
}

void BM_DecodeBase64(benchmark::State& state) {
  const std::string text = base64_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto bytes = calvory::decode_base64(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeBase64)->Arg(64 << 10)->Arg(1 << 20);

// Decoding, the slot and the append of one chunk, as vebro_update_chunk does them.
void BM_AppendChunk(benchmark::State& state) {
  const std::filesystem::path tmp =
      std::filesystem::temp_directory_path() / ("update-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(tmp);
  calvory::UpdateSlot slot;
  const std::string text = base64_of(static_cast<std::size_t>(state.range(0)));
  std::size_t chunks = 0;
  for (auto _ : state) {
    if (chunks++ % 256 == 0) {  // start over now and then, so the file stays small
      state.PauseTiming();
      if (!calvory::vebro_update_begin(slot, "bench.deb", std::nullopt, tmp))
        state.SkipWithError("begin failed");
      state.ResumeTiming();
    }
    auto progress = calvory::append_update_chunk(slot, text);
    if (!progress) state.SkipWithError(progress.error().c_str());
    benchmark::DoNotOptimize(progress);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove_all(tmp);
}
BENCHMARK(BM_AppendChunk)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
