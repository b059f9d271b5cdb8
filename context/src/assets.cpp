// The embedded placeholder page and the provider through which the framework reaches it.
#include <brotli/decode.h>

#include <array>
#include <memory>

#include "context/context.h"
#include "embedded.h"

namespace calvory::context {

namespace {

struct DecoderDelete {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDelete>;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 4096> chunk;
  size_t available_in = data.size();
  const std::uint8_t* next_in = data.data();
  for (;;) {
    size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the data is not what was packed.
        if (available_in != 0) return std::nullopt;
        return out;
      default:  // corrupt, or truncated (needs more input than there is)
        return std::nullopt;
    }
  }
}

EmbeddedAssets::AssetMap EmbeddedAssets::default_assets() {
  return {{"/index.html", std::span(detail::kIndexHtmlBr, detail::kIndexHtmlBrSize)}};
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
  const auto it = assets.find(key);
  if (it == assets.end()) return std::nullopt;
  return brotli_decompress(it->second);
}

void EmbeddedAssets::iterate(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> bytes)>& fn)
    const {
  for (const auto& [key, packed] : assets) {
    // An entry that does not decompress is left out, as get() would answer nothing for it.
    if (const auto bytes = brotli_decompress(packed)) fn(key, *bytes);
  }
}

std::optional<std::vector<std::string>> EmbeddedAssets::csp_hashes(
    std::string_view html_key) const {
  std::vector<std::string> hashes(global_csp_hashes.begin(), global_csp_hashes.end());
  if (const auto it = page_csp_hashes.find(html_key); it != page_csp_hashes.end())
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  return hashes;
}

}  // namespace calvory::context
