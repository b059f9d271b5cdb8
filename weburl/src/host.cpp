/*
 * Turns the host part of an address into its serialised form, or refuses it. Bracketed input goes
 * through the IPv6 parser and back to text, opaque hosts are only checked and percent-encoded, and
 * the rest is percent-decoded and mapped to an ASCII domain. A domain whose last label looks
 * numeric must then parse as IPv4 and is rewritten as four decimal numbers. Results go to a
 * caller's string that may hold partial output after a failure, so it counts only when the call
 * returns true. The sole shared state is a pair of ICU processors, opened on first use.
 */
#include "host.h"

#include <unicode/uidna.h>

#include <array>
#include <memory>

#include "encoding.h"
#include "weburl/url.h"

namespace weburl::detail {
namespace {

// % is not in this list, so an opaque host may carry percent-escapes; the domain check below adds
// it, because a domain has already been decoded by then.
constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0a:
    case 0x0d:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// Built at compile time so that the ASCII path can test and lower-case a byte in the same pass.
constexpr std::array<bool, 256> kForbiddenDomain = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = is_forbidden_domain_code_point(static_cast<unsigned char>(c));
  return t;
}();

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaPtr = std::unique_ptr<UIDNA, IdnaCloser>;

// Returns null when ICU cannot open the processor.
IdnaPtr open_uts46(std::uint32_t options) {
  UErrorCode status = U_ZERO_ERROR;
  IdnaPtr p(uidna_openUTS46(options | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status));
  if (U_FAILURE(status)) p.reset();
  return p;
}

// UTS #46 processors are immutable after opening and safe to share between threads.
const UIDNA* idna_processor(bool be_strict) {
  // Each static is initialised once, under the language's thread-safe rule. A failed open stays
  // null for the life of the process, and conversions through it then fail.
  static const IdnaPtr lenient = open_uts46(0);
  static const IdnaPtr strict = open_uts46(UIDNA_USE_STD3_RULES);
  return be_strict ? strict.get() : lenient.get();
}

// Unicode ToASCII with the standard's parameters; CheckHyphens and VerifyDnsLength follow
// be_strict, which ICU reports as errors that the lenient form ignores.
bool unicode_to_ascii(std::string_view domain, bool be_strict, std::string& out) {
  const UIDNA* idna = idna_processor(be_strict);
  if (idna == nullptr) return false;
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return false;
  std::uint32_t ignored = 0;
  if (!be_strict) {
    ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
              UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  }
  // A first guess at the size. If it is too small, ICU reports the length it needs and the second
  // attempt uses exactly that; a result that fills the buffer only draws a missing-terminator
  // warning, which does not count as failure.
  out.resize(domain.size() * 4 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // status covers failures of the call itself, while info.errors holds the faults found in the
    // domain, so both have to be checked.
    if (U_FAILURE(status)) return false;
    if ((info.errors & ~ignored) != 0) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

bool is_ascii(std::string_view s) {
  for (char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// IPv4 number parser. Values above 2^32 saturate: every caller only compares them with
// bounds at or below that.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part is an error, but a bare "0x" is 0. A leading zero selects octal, so "010" is 8
  // and "08" is refused, while a lone "0" stays decimal.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char ch : input) {
    auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16) {
      if (!is_ascii_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping after each digit keeps the next multiplication within 64 bits however long the input
    // is.
    if (value > kCap) value = kCap;
  }
  return value;
}

// Takes the text between the brackets. piece_index is the next 16-bit slot to fill, and compress
// is the slot just after "::", or -1 while none has been seen.
bool parse_ipv6(std::string_view input, std::array<std::uint16_t, 8>& address) {
  address.fill(0);
  const std::size_t n = input.size();
  std::size_t pointer = 0;
  auto c = [&](std::size_t p) -> int { return p < n ? static_cast<unsigned char>(input[p]) : -1; };
  int piece_index = 0;
  int compress = -1;
  if (c(pointer) == ':') {
    // A leading colon is valid only as part of "::".
    if (c(pointer + 1) != ':') return false;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (c(pointer) != -1) {
    if (piece_index == 8) return false;
    // The colon after a piece is consumed further down, so one met here is the second of "::",
    // which may occur once.
    if (c(pointer) == ':') {
      if (compress != -1) return false;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && c(pointer) != -1 && is_ascii_hex(static_cast<unsigned char>(c(pointer)))) {
      value =
          value * 0x10 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(c(pointer))));
      ++pointer;
      ++length;
    }
    if (c(pointer) == '.') {
      if (length == 0) return false;
      // The digits just read as hex belong to a dotted IPv4 tail, so step back and read them again
      // as decimal. The tail fills two slots, hence the limit of 6 on piece_index.
      pointer -= length;
      if (piece_index > 6) return false;
      int numbers_seen = 0;
      while (c(pointer) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c(pointer) == '.' && numbers_seen < 4)
            ++pointer;
          else
            return false;
        }
        if (c(pointer) == -1 || !is_ascii_digit(static_cast<unsigned char>(c(pointer))))
          return false;
        while (c(pointer) != -1 && is_ascii_digit(static_cast<unsigned char>(c(pointer)))) {
          int number = c(pointer) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return false;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return false;
          ++pointer;
        }
        // Two decimal numbers share a slot: 192 then 168 gives 192 * 256 + 168 = 0xc0a8. The index
        // therefore moves on after the second and fourth numbers only.
        address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(
            address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return false;
      // The IPv4 tail must end the address, and leaving here skips the store of the stale hex
      // value below.
      break;
    } else if (c(pointer) == ':') {
      ++pointer;
      // A single trailing colon is an error; in "1::" the next character is the second colon, so
      // it passes.
      if (c(pointer) == -1) return false;
    } else if (c(pointer) != -1) {
      return false;
    }
    address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces after "::" to the end, leaving zeros in the gap. For "1::2" the 2 sits in
    // slot 2 with compress 2 and piece_index 3, so one swap puts it in slot 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return false;
  }
  return true;
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, longest = 1, found = -1, found_size = 0;
  for (int i = 0; i < 8; ++i) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      // The strict comparison keeps the first of equally long runs, and longest starting at 1
      // leaves a lone zero piece uncompressed.
      if (found_size > longest) {
        compress = found;
        longest = found_size;
      }
      found = -1;
      found_size = 0;
    } else {
      if (found == -1) found = i;
      ++found_size;
    }
  }
  // A run that reaches the last piece is not closed inside the loop.
  if (found_size > longest) compress = found;
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    unsigned piece = address[static_cast<std::size_t>(i)];
    if (ignore0 && piece == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // Past the first slot, the previous piece has already written one colon, so one more
      // completes "::".
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned digit = (piece >> shift) & 15;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero piece
      // prints as "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

// Empty input succeeds with nothing appended. Existing escapes stay as they are, since % is not in
// the C0 control set.
bool parse_opaque_host(std::string_view input, std::string& out) {
  for (char ch : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return false;
  append_encoded(out, input, kC0Control);
  return true;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::size_t dot = input.rfind('.');
  std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Only one trailing dot is ignored, so "1.." ends in an empty label and is not numeric.
  if (last.empty()) return false;
  bool all_digits = true;
  for (char ch : last)
    if (!is_ascii_digit(static_cast<unsigned char>(ch))) all_digits = false;
  // Digits count even when they are no valid number: "a.09" is sent to the IPv4 parser and refused
  // there instead of passing as a name.
  if (all_digits) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char ch : last.substr(2))
      if (!is_ascii_hex(static_cast<unsigned char>(ch))) return false;
    return true;
  }
  return false;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);  // empty last part
  std::size_t start = 0;
  while (true) {
    std::size_t dot = input.find('.', start);
    std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::nullopt;  // more than four parts
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills all the bytes the earlier ones leave. In "192.168.257" count is 3, the
  // limit is 65536, and 257 spreads over two bytes to give 192.168.1.1.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    out.append(std::to_string((address >> (8 * i)) & 255));
    if (i != 0) out.push_back('.');
  }
}

bool domain_parser(std::string_view domain, bool be_strict, std::string& out) {
  // The strict form sends even ASCII input through ICU, so hyphen, length and STD3 rules apply to
  // it.
  if (be_strict) return unicode_to_ascii(domain, true, out);
  if (is_ascii(domain)) {
    // Web compatibility: an ASCII domain is only lower-cased, whatever ToASCII would say.
    if (domain.empty()) return false;
    out.resize(domain.size());
    bool forbidden = false;
    for (std::size_t i = 0; i < domain.size(); ++i) {
      auto c = static_cast<unsigned char>(domain[i]);
      forbidden |= kForbiddenDomain[c];
      out[i] = static_cast<char>(ascii_lower(c));
    }
    return !forbidden;
  }
  if (!unicode_to_ascii(domain, false, out)) return false;
  // A domain made only of ignored code points, such as U+00AD, maps to nothing.
  if (out.empty()) return false;
  // The check runs on the mapped text because mapping can produce forbidden ASCII: the fullwidth
  // percent sign U+FF05 becomes %.
  for (char ch : out)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return false;
  return true;
}

bool parse_host(std::string_view input, bool is_opaque, std::string& out) {
  out.clear();
  // Brackets are tested before is_opaque, so IPv6 literals are parsed the same way for both kinds
  // of host.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    std::array<std::uint16_t, 8> address;
    if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return false;
    serialize_ipv6(address, out);
    return true;
  }
  if (is_opaque) return parse_opaque_host(input, out);
  if (input.empty()) return false;
  std::string decoded_storage;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    // Decoding precedes the domain checks, so "%2F" is refused as a slash and "%41" ends up as
    // "a". The storage is declared outside this block because domain views it afterwards.
    decoded_storage = percent_decode(input);
    domain = decoded_storage;
  }
  // Invalid UTF-8 would decode to U+FFFD, which the domain parser always refuses.
  if (!is_ascii(domain) && !is_valid_utf8(domain)) return false;
  if (!domain_parser(domain, false, out)) return false;
  // Tested on the mapped output, so digits that were fullwidth or escaped in the input count too.
  // A numeric ending that fails to parse rejects the host.
  if (ends_in_a_number(out)) {
    auto ipv4 = parse_ipv4(out);
    if (!ipv4) return false;
    out.clear();
    serialize_ipv4(*ipv4, out);
  }
  return true;
}

}  // namespace weburl::detail

namespace weburl {

// Unlike parse_host, this neither percent-decodes nor rewrites IPv4 addresses. Exceptions, such as
// a failed allocation, also come back as nullopt.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  try {
    if (!detail::is_valid_utf8(domain)) return std::nullopt;
    std::string out;
    if (!detail::domain_parser(domain, be_strict, out)) return std::nullopt;
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace weburl
