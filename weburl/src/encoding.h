#pragma once
// Percent-encode sets, percent-encoding and UTF-8 helpers shared by the URL parser.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace weburl::detail {

// One bit per set, so a single table lookup answers "is this byte in set X".
enum EncodeSet : std::uint8_t {
  kC0Control = 1,
  kFragment = 2,
  kQuery = 4,
  kSpecialQuery = 8,
  kPath = 16,
  kUserinfo = 32,
  kComponent = 64,
  kFormUrlencoded = 128,
};

constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool c0 = c < 0x20 || c > 0x7e;
    bool fragment = c0 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    bool query = c0 || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    bool special_query = query || c == '\'';
    bool path = query || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    bool userinfo = path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                    (c >= '[' && c <= ']') || c == '|';
    bool component = userinfo || (c >= '$' && c <= '&') || c == '+' || c == ',';
    bool form = component || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    std::uint8_t bits = 0;
    if (c0) bits |= kC0Control;
    if (fragment) bits |= kFragment;
    if (query) bits |= kQuery;
    if (special_query) bits |= kSpecialQuery;
    if (path) bits |= kPath;
    if (userinfo) bits |= kUserinfo;
    if (component) bits |= kComponent;
    if (form) bits |= kFormUrlencoded;
    t[static_cast<std::size_t>(c)] = bits;
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

inline bool in_set(unsigned char c, EncodeSet set) {
  return (kEncodeTable[c] & set) != 0;
}

inline void append_percent_encoded_byte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

// UTF-8 percent-encode: the input is valid UTF-8 and every non-ASCII byte is in every set, so
// encoding byte by byte equals encoding code point by code point.
inline void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_set(c, set))
    append_percent_encoded_byte(out, c);
  else
    out.push_back(static_cast<char>(c));
}

inline void append_encoded(std::string& out, std::string_view s, EncodeSet set) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = i;
    while (run < s.size() && !in_set(static_cast<unsigned char>(s[run]), set)) ++run;
    out.append(s.data() + i, run - i);
    if (run == s.size()) break;
    append_percent_encoded_byte(out, static_cast<unsigned char>(s[run]));
    i = run + 1;
  }
}

inline bool is_ascii_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline bool is_ascii_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_alnum(unsigned char c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
inline unsigned char ascii_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}
inline int hex_value(unsigned char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Percent-decode (bytes in, bytes out).
std::string percent_decode(std::string_view input);

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// True when s is valid UTF-8.
bool is_valid_utf8(std::string_view s);

// UTF-8 decode with replacement: each maximal invalid subpart becomes U+FFFD.
void append_utf8_replacing(std::string& out, std::string_view s);

}  // namespace weburl::detail
