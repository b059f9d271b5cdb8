// The update's base64 decoder and installer-name rule against plain references written from
// their descriptions: same bytes or the same error for every input.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "main/update.h"

namespace {

// Puts success and failure in one shape, so comparing both members also compares error texts.
struct Result {
  bool ok = false;
  std::string value;  // bytes or the error text
};

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Result reference_decode(std::string_view data) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : data) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    // Padding ends the scan: nothing after the first '=' is checked, so "TQ=!" still decodes to
    // "M".
    if (c == '=') break;
    const int v = base64_value(c);
    if (v < 0) return {false, "bad base64"};
    bits = (bits << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    count += 6;
    // At most 6 bits are pending before a character, so one byte at most comes out per step. For
    // "TW", 19 and 22 make 1238 with count 12; shifting right by 4 gives 77, 'M', and 4 bits stay.
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // Leftover bits are dropped without an error: a lone "T" gives an empty success.
  return {true, out};
}

// Plain ASCII ranges, independent of locale; every byte of a multi-byte UTF-8 character is
// dropped.
bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Dots are stripped after the filter, so a dot exposed by a dropped character goes too. ".exe"
// becomes "exe" and fails as an unsupported kind.
Result reference_name(std::string_view filename) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < filename.size(); ++i)
    if (filename[i] == '/' || filename[i] == '\\') start = i + 1;
  std::string name;
  for (char c : filename.substr(start))
    if (kept(c)) name += c;
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  while (!name.empty() && name.back() == '.') name.pop_back();
  // The length counts kept characters only; exactly 128 passes.
  if (name.empty() || name.size() > 128) return {false, "bad installer name"};
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Only the lowered copy is matched; the returned name keeps its case.
  for (std::string_view kind : {".exe", ".msi", ".appimage", ".deb"})
    if (lower.ends_with(kind)) return {true, name};
  return {false, "unsupported installer kind"};
}

template <class E>
Result result_of(const E& e) {
  return e ? Result{true, *e} : Result{false, e.error()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(fuzz::as_text(data, size));  // exact size, so ASan sees over-reads

  const Result decoded = result_of(calvory::decode_base64(input));
  const Result want = reference_decode(input);
  fuzz::expect(decoded.ok == want.ok, "base64 decoder and reference disagree on failure", input);
  // On a shared failure this compares the error texts.
  fuzz::expect(decoded.value == want.value, "base64 decoder and reference disagree", input);

  const Result name = result_of(calvory::installer_name(input));
  const Result want_name = reference_name(input);
  fuzz::expect(name.ok == want_name.ok && name.value == want_name.value,
               "installer name and reference disagree", input);
  return 0;
}
