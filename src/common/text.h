#pragma once
// Small text helpers over UTF-8 with Unicode character properties.
#include <string>
#include <string_view>

namespace calvory {

bool is_valid_utf8(std::string_view text);

// `text` with every maximal part of an invalid UTF-8 sequence replaced by one U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Removes leading and trailing Unicode White_Space; invalid UTF-8 is left untouched.
std::string_view trim_white_space(std::string_view text);

// A double-quoted JavaScript string literal of `text`: '"' and '\' get a backslash, tab, CR,
// LF and NUL their short escapes, other controls, non-printable characters and
// grapheme-extending marks \u{x}; everything else, non-ASCII included, is kept as it is.
std::string quote_js_string(std::string_view text);

}  // namespace calvory
