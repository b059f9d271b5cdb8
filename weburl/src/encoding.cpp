#include "encoding.h"

#include "weburl/url.h"

namespace weburl::detail {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    if (c == '%' && i + 2 < input.size() &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(input[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return len;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void append_utf8_replacing(std::string& out, std::string_view s) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t len = utf8_sequence_length(s, i);
    if (len != 0) {
      out.append(s.substr(i, len));
      i += len;
      continue;
    }
    // Maximal subpart: the lead byte plus as many valid continuation bytes as fit.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      need = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      need = 2;
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      need = 3;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < need && j < s.size(); ++k, ++j) {
      unsigned char d = byte(j);
      if (d < lo || d > hi) break;
      lo = 0x80;
      hi = 0xbf;
    }
    out.append("\xEF\xBF\xBD");
    i = j;
  }
}

}  // namespace weburl::detail

namespace weburl {

std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  std::string scratch;
  auto decode = [&scratch](std::string_view bytes) {
    scratch.assign(bytes);
    for (char& ch : scratch)
      if (ch == '+') ch = ' ';
    std::string decoded = detail::percent_decode(scratch);
    if (detail::is_valid_utf8(decoded)) return decoded;
    std::string fixed;
    detail::append_utf8_replacing(fixed, decoded);
    return fixed;
  };
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view bytes = input.substr(start, end - start);
    start = end + 1;
    if (bytes.empty()) continue;
    std::size_t eq = bytes.find('=');
    std::string_view name = bytes.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : bytes.substr(eq + 1);
    output.emplace_back(decode(name), decode(value));
  }
  return output;
}

std::string form_urlencoded_serialize(
    const std::vector<std::pair<std::string, std::string>>& list) {
  std::string output;
  std::string clean;
  auto encode = [&](std::string_view s) {
    if (!detail::is_valid_utf8(s)) {
      clean.clear();
      detail::append_utf8_replacing(clean, s);
      s = clean;
    }
    for (char ch : s) {
      if (ch == ' ')
        output.push_back('+');
      else
        detail::append_encoded(output, static_cast<unsigned char>(ch), detail::kFormUrlencoded);
    }
  };
  for (const auto& [name, value] : list) {
    if (!output.empty()) output.push_back('&');
    encode(name);
    output.push_back('=');
    encode(value);
  }
  return output;
}

}  // namespace weburl
