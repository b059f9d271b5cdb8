#include <charconv>

#include "framework/context.h"

namespace fw {

namespace {

support::Expected<std::uint64_t> number(std::string_view text, std::string_view what) {
  if (text.empty()) return support::fail("empty " + std::string(what) + " version number");
  if (text.size() > 1 && text[0] == '0')
    return support::fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return support::fail("invalid " + std::string(what) + " version number");
  return value;
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id) {
      const bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

support::Expected<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(v.build)) return support::fail("invalid build metadata");
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(v.pre)) return support::fail("invalid pre-release");
    rest = rest.substr(0, dash);
  }
  const auto d1 = rest.find('.');
  if (d1 == std::string_view::npos) return support::fail("unexpected end of version text");
  const auto d2 = rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return support::fail("unexpected end of version text");
  auto major = number(rest.substr(0, d1), "major");
  if (!major) return support::fail(major.error());
  auto minor = number(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return support::fail(minor.error());
  auto patch = number(rest.substr(d2 + 1), "patch");
  if (!patch) return support::fail(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace fw
