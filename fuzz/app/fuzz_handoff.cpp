// The hand-off address pieces: next_path_of against a step-by-step reference, and
// percent_encode_component, whose output holds only unreserved bytes and %XX groups and
// decodes back to its input.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "vebro/signin/url.h"

namespace {

std::string reference_next(std::string_view address) {
  // 1. Trim (white space is a property of text; bytes that are not UTF-8 stay as they are).
  std::string_view rest = fuzz::valid_utf8(address) ? fuzz::trim_white_space(address) : address;
  // 2. Drop up to and including the first "://".
  if (const auto at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
  // 3. From the first '/', '?' or '#'.
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size() && start == std::string_view::npos; ++i)
    if (rest[i] == '/' || rest[i] == '?' || rest[i] == '#') start = i;
  if (start == std::string_view::npos) return "/";
  // 4. A leading '?' or '#' gets a '/' in front.
  std::string next(rest.substr(start));
  if (next[0] == '?' || next[0] == '#') next = "/" + next;
  // 5. A run of leading slashes becomes one.
  while (next.size() >= 2 && next[0] == '/' && next[1] == '/') next.erase(0, 1);
  return next;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // upper-case digits only
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void check_encoding(std::string_view text) {
  const std::string encoded = vebro::signin::percent_encode_component(text);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const auto c = static_cast<unsigned char>(encoded[i]);
    if (c != '%') {
      fuzz::expect(unreserved(c), "encoded text holds a reserved byte", encoded);
      decoded += static_cast<char>(c);
      continue;
    }
    const int hi = i + 1 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    const int lo = i + 2 < encoded.size() ? hex_value(encoded[i + 2]) : -1;
    fuzz::expect(hi >= 0 && lo >= 0, "bad %XX group", encoded);
    const auto byte = static_cast<unsigned char>(hi * 16 + lo);
    fuzz::expect(!unreserved(byte), "unreserved byte was encoded", encoded);
    decoded += static_cast<char>(byte);
    i += 2;
  }
  fuzz::expect(decoded == text, "encoding does not decode back to its input", encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(fuzz::as_text(data, size));
  const std::string next = vebro::signin::next_path_of(input);
  fuzz::expect(next == reference_next(input), "next_path_of and reference disagree", input);
  fuzz::expect(next.starts_with('/') && !next.starts_with("//"), "next does not start with one '/'",
               next);
  check_encoding(input);
  check_encoding(next);
  // The hand-off address keeps both pieces in its query.
  const std::string url = vebro::signin::session_handoff_url(input, next);
  fuzz::expect(url.find("/api/sso/session?ticket=") != std::string::npos &&
                   url.ends_with("&next=" + vebro::signin::percent_encode_component(next)),
               "hand-off address is not built from its pieces", url);
  return 0;
}
