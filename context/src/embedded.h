#pragma once
// Static data made at build time: the icon by tools/make-icons, the page by the compressor.
#include <cstddef>
#include <cstdint>

namespace calvory::context::detail {

inline constexpr std::uint32_t kWindowIconSize = 32;
extern const std::uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

extern const std::uint8_t kIndexHtmlBr[];
extern const std::size_t kIndexHtmlBrSize;

}  // namespace calvory::context::detail
