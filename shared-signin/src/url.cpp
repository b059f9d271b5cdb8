#include "vebro/signin/url.h"

#include "text.h"
#include "vebro/signin/net.h"

namespace vebro::signin {

std::string next_path_of(std::string_view address) {
  std::string_view rest = address;
  if (detail::is_valid_utf8(rest)) rest = detail::trim_unicode_space(rest);
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  auto start = rest.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  std::string next(rest.substr(start));
  if (next.front() == '?' || next.front() == '#') next.insert(next.begin(), '/');
  std::size_t slashes = 0;
  while (slashes + 1 < next.size() && next[slashes] == '/' && next[slashes + 1] == '/') ++slashes;
  next.erase(0, slashes);
  return next;
}

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string session_handoff_url(std::string_view ticket, std::string_view next) {
  return platform_origin() + "/api/sso/session?ticket=" + percent_encode_component(ticket) +
         "&next=" + percent_encode_component(next);
}

}  // namespace vebro::signin
