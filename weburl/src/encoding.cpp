/*
 * Turns percent-escapes and arbitrary bytes into text, and converts between name-value lists and
 * the form-urlencoded format. UTF-8 validation and replacement share one lead-byte classifier and
 * one scan of the bytes that follow, so they agree on where a sequence ends. The form parser
 * splits first, then decodes escapes and repairs UTF-8 last, while the serialiser repairs before
 * it encodes.
 */
#include "encoding.h"

#include "weburl/url.h"

namespace weburl::detail {

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    // A % without two hex digits after it is copied as it stands, so "%4" survives. For "%41" the
    // digits give 4 * 16 + 1 = 65, the letter A.
    if (c == '%' && i + 2 < input.size() &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(input[i + 2]))));
      // Skipping the digits keeps decoding to a single pass: "%2541" becomes "%41", not "A".
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

namespace {

struct Utf8Lead {
  std::size_t length;    // of the sequence the byte starts; 0 when it starts none
  unsigned char lo, hi;  // range of the second byte
};

// The narrowed second-byte ranges also bar overlong forms (after E0 and F0) and values above
// U+10FFFF (after F4). C0, C1, F5 and up, and stray continuation bytes start nothing.
Utf8Lead utf8_lead(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c >= 0xc2 && c <= 0xdf) return {2, 0x80, 0xbf};
  if (c >= 0xe0 && c <= 0xef)  // no surrogates
    return {3, static_cast<unsigned char>(c == 0xe0 ? 0xa0 : 0x80),
            static_cast<unsigned char>(c == 0xed ? 0x9f : 0xbf)};
  if (c >= 0xf0 && c <= 0xf4)
    return {4, static_cast<unsigned char>(c == 0xf0 ? 0x90 : 0x80),
            static_cast<unsigned char>(c == 0xf4 ? 0x8f : 0xbf)};
  return {0, 0, 0};
}

// Bytes from s[i] that can still be part of the lead's sequence: the whole sequence when it
// is valid, otherwise its maximal subpart (at least the lead byte).
std::size_t utf8_well_formed_run(std::string_view s, std::size_t i, Utf8Lead lead) {
  unsigned char lo = lead.lo, hi = lead.hi;
  std::size_t j = i + 1;
  for (; j < i + lead.length && j < s.size(); ++j) {
    auto d = static_cast<unsigned char>(s[j]);
    if (d < lo || d > hi) break;
    lo = 0x80;
    hi = 0xbf;
  }
  return j - i;
}

}  // namespace

// i must be below s.size(), since the lead byte is read without a check.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  Utf8Lead lead = utf8_lead(static_cast<unsigned char>(s[i]));
  if (lead.length == 0) return 0;
  return utf8_well_formed_run(s, i, lead) == lead.length ? lead.length : 0;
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
  for (std::size_t i = 0; i < s.size();) {
    Utf8Lead lead = utf8_lead(static_cast<unsigned char>(s[i]));
    std::size_t run = utf8_well_formed_run(s, i, lead);
    // A byte that starts nothing has length 0 but a run of 1, so it is replaced and the loop still
    // advances. E2 82 41 gives one U+FFFD for the two-byte run, then A.
    if (run == lead.length)
      out.append(s.substr(i, run));
    else
      out.append("\xEF\xBF\xBD");
    i += run;
  }
}

}  // namespace weburl::detail

namespace weburl {

std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  std::string scratch;
  auto decode = [&scratch](std::string_view bytes) {
    scratch.assign(bytes);
    // Plus signs become spaces before decoding, so an escaped "%2B" still yields a real plus.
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
    // Without "=" the whole piece is the name; with several, the first one splits, so "a=b=c"
    // gives "a" and "b=c".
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
      // Space needs its own branch, as the table would write it as %20.
      if (ch == ' ')
        output.push_back('+');
      else
        detail::append_encoded(output, static_cast<unsigned char>(ch), detail::kFormUrlencoded);
    }
  };
  for (const auto& [name, value] : list) {
    // Each pair writes at least "=", so output is empty only before the first pair.
    if (!output.empty()) output.push_back('&');
    encode(name);
    output.push_back('=');
    encode(value);
  }
  return output;
}

}  // namespace weburl
