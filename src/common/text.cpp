#include "common/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace calvory {

namespace {

// Decodes the code point at `i` and advances `i`; a negative value marks an invalid sequence.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  return c;
}

bool is_white_space(UChar32 c) {
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Printable: any assigned character that is not a control, format, surrogate, private-use or
// separator character; the ASCII space is printable.
bool is_printable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  if (text.size() > INT32_MAX) return false;
  int32_t i = 0;
  while (i < static_cast<int32_t>(text.size())) {
    if (next_code_point(text, i) < 0) return false;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < size) {
    const int32_t start = i;
    if (next_code_point(text, i) < 0)
      out += "\uFFFD";
    else
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  if (!is_valid_utf8(text)) return text;
  const auto size = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < size) {
    int32_t next = start;
    if (!is_white_space(next_code_point(text, next))) break;
    start = next;
  }
  int32_t end = size;
  while (end > start) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), start, prev, c);
    if (!is_white_space(c)) break;
    end = prev;
  }
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string quote_js_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const auto size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < size) {
    const int32_t start = i;
    UChar32 c = next_code_point(text, i);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        // "\0" before a digit would read as a legacy octal escape.
        if (i < size && text[static_cast<size_t>(i)] >= '0' && text[static_cast<size_t>(i)] <= '9')
          out += "\\u{0}";
        else
          out += "\\0";
        continue;
      default:
        break;
    }
    // Bytes that are not UTF-8 cannot be written as they are; they stand for U+FFFD.
    if (c < 0) {
      out += "\uFFFD";
      continue;
    }
    if (!u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) && is_printable(c)) {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    auto v = static_cast<uint32_t>(c);
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    out += "\\u{";
    while (n > 0) out += digits[--n];
    out += '}';
  }
  out += '"';
  return out;
}

}  // namespace calvory
