/*
 * Creates the key that page messages must carry, writes it into the page script and compares it on
 * arrival. make_invoke_key() encodes 16 random bytes as Z85 text, and page_api_script_with_key()
 * puts such a text in place of the placeholder. z85_decode() reverses the encoding and refuses
 * malformed text.
 */
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/internal.h"
#include "support/unique_fd.h"

namespace fw::core {

namespace {
constexpr std::string_view kZ85 =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Takes whole groups of four only; one to three bytes left at the end would be ignored.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Division yields the lowest digit first, so the group is filled from the back. Bytes 0, 0, 0,
    // 85 make the value 85, whose digits 0, 0, 0, 1, 0 give "00010".
    for (int k = 4; k >= 0; --k) {
      group[k] = kZ85[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // 64 bits wide because five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold;
    // the check after the loop rejects such groups.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const auto digit = kZ85.find(text[i + k]);
      if (digit == std::string_view::npos) return std::nullopt;
      value = value * 85 + digit;
    }
    if (value > 0xffffffffu) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

std::string make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    // May return fewer bytes than asked or be interrupted by a signal, so the loop continues from
    // what it already has.
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fatal("could not read the random source for the invoke key: " +
            support::os_error_text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return z85_encode(bytes);
}

bool invoke_key_matches(std::string_view expected, std::string_view given) {
  // An empty expected key matches nothing, not even an empty given one.
  if (expected.size() != given.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

std::string page_api_script_with_key(std::string_view key) {
  std::string script(page_api_script());
  const auto at = script.find(kInvokeKeyPlaceholder);
  // Replaces the first occurrence only; a script without the placeholder is returned unchanged.
  if (at != std::string::npos) script.replace(at, kInvokeKeyPlaceholder.size(), key);
  return script;
}

}  // namespace fw::core
