// The sign-out stamp as another app may have left it: the input is written to
// "signed-out-at" in a private directory and read back; the result must be what a reference
// reader makes of the same bytes (0 for anything that is not a trimmed signed 64-bit decimal).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "support/unique_fd.h"
#include "vebro/signin/device.h"

namespace {

std::int64_t reference_stamp(std::string_view bytes) {
  if (!fuzz::valid_utf8(bytes)) return 0;
  std::string_view text = fuzz::trim_white_space(bytes);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Accumulated as a negative number, whose range is the larger one.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return 0;
  return -value;
}

// One private directory for the whole run, removed at exit.
struct StampDir {
  std::filesystem::path path;
  StampDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-stamp-XXXXXX";
    if (!::mkdtemp(tmpl.data())) fuzz::broken("cannot make a temporary directory");
    path = tmpl;
  }
  ~StampDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const StampDir& stamp_dir() {
  static const StampDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::as_text(data, size));
  const auto& dir = stamp_dir().path;
  {
    support::UniqueFd fd =
        support::open_fd((dir / "signed-out-at").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd || !support::write_all(fd.get(), bytes)) fuzz::broken("cannot write the stamp file");
  }
  const std::int64_t want = reference_stamp(bytes);
  const std::int64_t read = vebro::signin::read_signed_out_at(dir);
  fuzz::expect(read == want, "stamp read differs from the reference", bytes);
  if (fuzz::valid_utf8(bytes))
    fuzz::expect(vebro::signin::parse_signed_out_at(bytes) == want, "stamp text parse differs",
                 bytes);
  return 0;
}
