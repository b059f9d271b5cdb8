/*
 * Turns URL text into a Url, which is one serialised string plus offsets marking its components. A
 * fast path scans plain inputs with a host directly into that string, while the general path runs
 * a state machine that fills a UrlRecord of separate strings and then serialises it. Relative
 * input is resolved against a base Url, read through views into its buffer instead of copies. The
 * state machine can also start in a chosen state to change one part of an existing record. Scratch
 * strings are thread-local and reused between calls, so each run must reset them and must not be
 * re-entered on the same thread.
 */
#include "url_parser.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "encoding.h"
#include "host.h"

namespace weburl {

namespace detail {

// Three kinds of answer: a positive default port, 0 for "file", which is special but has no
// default port, and -1 for schemes that are not special. The comparison is case-sensitive, so
// callers lower-case the scheme first.
int special_scheme_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return 80;
      break;
    case 3:
      if (scheme == "ftp") return 21;
      if (scheme == "wss") return 443;
      break;
    case 4:
      if (scheme == "http") return 80;
      if (scheme == "file") return 0;
      break;
    case 5:
      if (scheme == "https") return 443;
      break;
    default:
      break;
  }
  return -1;
}

bool is_special_scheme(std::string_view scheme) {
  return special_scheme_port(scheme) >= 0;
}

}  // namespace detail

namespace {

using detail::append_encoded;
using detail::ascii_lower;
using detail::is_ascii_alnum;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;
using detail::is_ascii_hex;
using detail::is_special_scheme;
using detail::special_scheme_port;

constexpr int kEof = -1;

// Both 0 ("file") and -1 (not special) become nullopt, so comparing a real port with the result is
// never equal for those schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  int port = special_scheme_port(scheme);
  if (port <= 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Two matching characters are not enough: "C:/x" and "C|" qualify, but "C:x" does not, because the
// letter pair must be a whole segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Only a is lower-cased, so b must already be lower case. That is why the callers spell their
// patterns "%2e" and not "%2E".
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
      return false;
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || iequals_ascii(s, "%2e");
}

// Each dot may be written plainly or as "%2e" in either case, which leaves only lengths 2, 4 and 6
// to compare.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.");
    case 6:
      return iequals_ascii(s, "%2e%2e");
    default:
      return false;
  }
}

// The path list is kept serialised: "/a/b" is « "a", "b" », "" is « ».
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  // The search starts at 1 to skip the leading slash. For "/C:/x" it finds index 3, and substr(1,
  // 2) gives "C:".
  std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// "/C:" has one segment; "/C:/" has two, the second being empty.
bool path_has_one_segment(std::string_view path) {
  return !path.empty() && path.find('/', 1) == std::string_view::npos;
}

// Removes the last segment: "/a/b" becomes "/a", "/a" becomes "", and an empty path stays empty. A
// file path that is just a drive, "/C:", is kept, so ".." cannot climb above the drive. The scheme
// must therefore be set before this is called.
void shorten_path(UrlRecord& url) {
  if (url.scheme == "file" && path_has_one_segment(url.path) &&
      is_normalized_windows_drive_letter(first_segment(url.path)))
    return;
  std::size_t last = url.path.rfind('/');
  if (last != std::string::npos) url.path.erase(last);
}

// The segment must not be a view into url.path, since push_back may reallocate that string before
// the segment is read.
void append_segment(UrlRecord& url, std::string_view segment) {
  url.path.push_back('/');
  url.path.append(segment);
}

bool is_scheme_code_point(unsigned char c) {
  return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
}

bool is_c0_or_space(unsigned char c) {
  return c <= 0x20;
}

// Bit 1: ASCII tab or newline, bit 2: not ASCII.
constexpr std::array<std::uint8_t, 256> kInputClass = [] {
  std::array<std::uint8_t, 256> t{};
  t[0x09] = t[0x0a] = t[0x0d] = 1;
  for (int c = 0x80; c < 256; ++c) t[static_cast<std::size_t>(c)] = 2;
  return t;
}();
bool is_tab_or_newline(unsigned char c) {
  return c == 0x09 || c == 0x0a || c == 0x0d;
}

// Trims (when asked), drops tabs and newlines and repairs invalid UTF-8, copying only when one
// of those changes something.
std::string_view clean_input(std::string_view input, bool trim, std::string& storage) {
  if (trim) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && is_c0_or_space(static_cast<unsigned char>(input[begin]))) ++begin;
    while (end > begin && is_c0_or_space(static_cast<unsigned char>(input[end - 1]))) --end;
    input = input.substr(begin, end - begin);
  }
  std::uint8_t classes = 0;
  std::size_t i = 0;
  // Eight bytes at a time: any high bit means non-ASCII; a byte below 0x0e may be a tab or
  // newline and sends the word through the exact table.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    // Subtracting 0x0e borrows into the high bit for a smaller byte: 0x09 - 0x0e gives 0xfb, while
    // 0x41 - 0x0e gives 0x33. Masking with ~word discards bytes whose high bit was already set.
    // Other control bytes below 0x0e also trigger this, which only costs the table lookup.
    bool maybe_control = ((word - kOnes * 0x0e) & ~word & kHigh) != 0;
    if ((word & kHigh) == 0 && !maybe_control) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      classes |= kInputClass[static_cast<unsigned char>(input[k])];
  }
  // The last bytes, fewer than eight, are classified one by one because a word load would read
  // past the end.
  for (; i < input.size(); ++i) classes |= kInputClass[static_cast<unsigned char>(input[i])];
  const bool has_tab_or_newline = (classes & 1) != 0, has_non_ascii = (classes & 2) != 0;
  if (has_tab_or_newline) {
    storage.clear();
    storage.reserve(input.size());
    for (char ch : input)
      if (!is_tab_or_newline(static_cast<unsigned char>(ch))) storage.push_back(ch);
    input = storage;
  }
  // Validity is checked after tabs and newlines are gone, because removing one can join the two
  // halves of a character: C3 09 A9 becomes the valid pair C3 A9. The removal drops only ASCII, so
  // has_non_ascii still holds.
  if (has_non_ascii && !detail::is_valid_utf8(input)) {
    // The repaired text is built in a separate string because input may be a view of storage.
    std::string fixed;
    detail::append_utf8_replacing(fixed, input);
    storage = std::move(fixed);
    input = storage;
  }
  return input;
}

}  // namespace

// A record's components as views into a parsed Url.
struct UrlParser::BaseView {
  // The views point into the Url's buffer or its detached credentials, so they die when that Url
  // is changed or destroyed.
  std::string_view scheme, username, password, host, path, query, fragment;
  std::optional<std::uint16_t> port;
  bool has_host = false, opaque_path = false, has_query = false, has_fragment = false;
};

UrlParser::BaseView UrlParser::view_of(const Url& in) {
  std::string_view b = in.buffer_;
  auto slice = [b](std::uint32_t from, std::uint32_t to) { return b.substr(from, to - from); };
  BaseView v;
  v.scheme = slice(0, in.scheme_end_);
  if (in.has_host_) {
    v.username = slice(in.scheme_end_ + 3, in.username_end_);
    // Without credentials username_end_ equals host_start_, and that index may be the end of the
    // buffer, so the bounds test has to come first. With a username alone the byte here is '@' and
    // the password stays empty.
    if (in.username_end_ < in.host_start_ && b[in.username_end_] == ':')
      v.password = slice(in.username_end_ + 1, in.host_start_ - 1);
    v.host = slice(in.host_start_, in.host_end_);
  } else {
    std::string_view detached = in.detached_credentials_;
    // The first ':' is the separator. The parser cuts credentials at their first ':', so a
    // username it produced holds no raw one.
    std::size_t colon = detached.find(':');
    v.username = detached.substr(0, colon);
    if (colon != std::string_view::npos) v.password = detached.substr(colon + 1);
  }
  v.has_host = in.has_host_;
  v.port = in.port_;
  v.path = slice(in.path_start_, in.query_start_);
  v.opaque_path = in.opaque_path_;
  v.has_query = in.has_query_;
  // query_start_ and fragment_start_ are the positions of '?' and '#', hence the + 1. Without a
  // query, query_start_ is simply where the path ends.
  if (in.has_query_) v.query = slice(in.query_start_ + 1, in.fragment_start_);
  v.has_fragment = in.has_fragment_;
  if (in.has_fragment_) v.fragment = b.substr(in.fragment_start_ + 1);
  return v;
}

// clear() on a string normally keeps its capacity, which lets parse_general reuse one record
// without allocating anew each time.
void UrlRecord::clear() {
  scheme.clear();
  username.clear();
  password.clear();
  has_host = false;
  host.clear();
  port.reset();
  path.clear();
  opaque_path = false;
  has_query = has_fragment = false;
  query.clear();
  fragment.clear();
}

namespace {
void release_if_large(std::string& s) {
  constexpr std::size_t kKeep = 256 * 1024;
  // Swapping with an empty temporary frees the memory, which clear() would not do.
  if (s.capacity() > kKeep) std::string().swap(s);
}
}  // namespace

void UrlRecord::release_large_buffers() {
  for (std::string* s : {&scheme, &username, &password, &host, &path, &query, &fragment})
    release_if_large(*s);
}

bool UrlRecord::is_special() const {
  return is_special_scheme(scheme);
}

// Runs the state machine over the cleaned input and writes the parts into url. Without an override
// url is expected to be empty; with one it holds the record to change and parsing starts in the
// given state. False means failure and can leave url partly filled, for example with the scheme
// set and the host rejected.
bool UrlParser::basic_parse(std::string_view raw_input, const Url* base_url, UrlRecord& url,
                            std::optional<ParserState> state_override) {
  // The base is read in place, and only when the input turns out to need it.
  BaseView base_view;
  const BaseView* base = nullptr;
  // base stays null until this runs, so a state that dereferences base may be entered only after a
  // successful load.
  auto load_base = [&] {
    if (base == nullptr && base_url != nullptr) {
      base_view = view_of(*base_url);
      base = &base_view;
    }
  };
  thread_local std::string input_storage;
  thread_local std::string buffer;
  thread_local std::string host_out;
  // The destructor runs on each return path. It needs no references because thread-local variables
  // can be named directly from a local class. Only a raw input above 64 KiB triggers the check,
  // and only strings holding more than 256 KiB are then freed.
  struct ReleaseScratch {
    bool large;
    ~ReleaseScratch() {
      if (!large) return;
      release_if_large(input_storage);
      release_if_large(buffer);
      release_if_large(host_out);
    }
  } release_scratch{raw_input.size() > 64 * 1024};
  const bool has_override = state_override.has_value();
  // Leading and trailing blanks are trimmed only in a full parse; with an override they remain
  // part of the value.
  std::string_view input = clean_input(raw_input, !has_override, input_storage);
  const auto n = static_cast<std::ptrdiff_t>(input.size());

  ParserState state = has_override ? *state_override : ParserState::SchemeStart;
  // An earlier call that returned early may have left text in the shared buffer.
  buffer.clear();
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Caches whether url.scheme is special. Later scheme changes go through set_scheme, which keeps
  // the two in step.
  bool special = url.is_special();
  // Signed, because states step back with --pointer and may reach -1 before the loop's ++pointer.
  std::ptrdiff_t pointer = 0;

  auto remaining_starts_with = [&](char ch) {
    return pointer + 1 < n && input[static_cast<std::size_t>(pointer + 1)] == ch;
  };
  // Includes the current character. At end of input pointer equals n, which substr accepts and
  // answers with an empty view.
  auto rest_from_pointer = [&]() { return input.substr(static_cast<std::size_t>(pointer)); };
  auto set_scheme = [&](std::string_view scheme) {
    url.scheme.assign(scheme);
    special = is_special_scheme(url.scheme);
  };
  // The result lands in host_out and is swapped into url.host only after success, so a rejected
  // host leaves url.host as it was.
  auto run_host_parser = [&](std::string_view text) {
    return detail::parse_host(text, !special, host_out);
  };
  auto begin_query = [&] {
    url.has_query = true;
    url.query.clear();
    state = ParserState::Query;
  };
  auto begin_fragment = [&] {
    url.has_fragment = true;
    url.fragment.clear();
    state = ParserState::Fragment;
  };
  // Only once the base is loaded.
  auto copy_base_authority = [&] {
    url.username.assign(base->username);
    url.password.assign(base->password);
    url.has_host = base->has_host;
    url.host.assign(base->host);
    url.port = base->port;
  };
  auto copy_base_path_and_query = [&] {
    url.path.assign(base->path);
    url.opaque_path = base->opaque_path;
    url.has_query = base->has_query;
    url.query.assign(base->query);
  };

  // Each round handles one position and then advances. A state that does --pointer hands the same
  // character to the next state, and one that consumes a run leaves pointer on the run's last
  // byte. End of input is a position of its own (c is kEof), so each pending state gets to finish;
  // stepping back there gives the next state its turn at kEof too.
  for (;;) {
    const int c =
        pointer < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(pointer)]) : kEof;
    switch (state) {
      case ParserState::SchemeStart:
        if (c != kEof && is_ascii_alpha(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
          state = ParserState::Scheme;
        } else if (!has_override) {
          state = ParserState::NoScheme;
          --pointer;
        } else {
          return false;
        }
        break;

      case ParserState::Scheme:
        if (c != kEof && is_scheme_code_point(static_cast<unsigned char>(c))) {
          // The whole run of scheme characters is lower-cased into buffer in one go. The next
          // round sees the character after it, which decides between ':' and no scheme.
          std::ptrdiff_t end = pointer;
          while (end < n && is_scheme_code_point(
                                static_cast<unsigned char>(input[static_cast<std::size_t>(end)])))
            buffer.push_back(static_cast<char>(
                ascii_lower(static_cast<unsigned char>(input[static_cast<std::size_t>(end++)]))));
          pointer = end - 1;
        } else if (c == ':') {
          // With an override, some changes are ignored, returning true with url untouched:
          // crossing between special and non-special schemes, moving to "file" while credentials
          // or a port exist, and leaving "file" with an empty host. Setting "mailto" on an http
          // record thus does nothing.
          if (has_override) {
            bool buffer_special = is_special_scheme(buffer);
            if (special && !buffer_special) return true;
            if (!special && buffer_special) return true;
            if ((url.includes_credentials() || url.port) && buffer == "file") return true;
            if (url.scheme == "file" && url.has_host && url.host.empty()) return true;
          }
          set_scheme(buffer);
          if (has_override) {
            // A port that was explicit may be the new scheme's default: an http record with port
            // 443 loses the port when it becomes https.
            if (url.port && url.port == default_port(url.scheme)) url.port.reset();
            return true;
          }
          buffer.clear();
          if (url.scheme == "file") {
            // With a base of the same special scheme, "http:x" may be relative, so the slashes
            // decide in the next state.
            state = ParserState::File;
          } else if (special && base_url != nullptr && base_url->scheme() == url.scheme) {
            state = ParserState::SpecialRelativeOrAuthority;
          } else if (special) {
            state = ParserState::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = ParserState::PathOrAuthority;
            // Skips the '/' just seen, so the next state looks at the character after it. Path
            // needs no slash of its own, because append_segment writes one.
            ++pointer;
          } else {
            // No slash after the colon, as in "mailto:a": the rest is one opaque string without
            // segments.
            url.path.clear();
            url.opaque_path = true;
            state = ParserState::OpaquePath;
          }
        } else if (!has_override) {
          buffer.clear();
          state = ParserState::NoScheme;
          pointer = -1;  // start over from the first code point
        } else {
          return false;
        }
        break;

      case ParserState::NoScheme:
        load_base();
        // Relative input needs a base. A base with an opaque path has no segments to resolve
        // against, so only a fragment may be added to it.
        if (base == nullptr || (base->opaque_path && c != '#')) return false;
        if (base->opaque_path && c == '#') {
          set_scheme(base->scheme);
          copy_base_path_and_query();
          begin_fragment();
        } else if (base->scheme != "file") {
          state = ParserState::Relative;
          --pointer;
        } else {
          state = ParserState::File;
          --pointer;
        }
        break;

      case ParserState::SpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = ParserState::SpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          // Relative dereferences base. This state is reached from Scheme only when base_url is
          // not null, so the load succeeds.
          load_base();
          state = ParserState::Relative;
          --pointer;
        }
        break;

      case ParserState::PathOrAuthority:
        if (c == '/') {
          state = ParserState::Authority;
        } else {
          state = ParserState::Path;
          --pointer;
        }
        break;

      case ParserState::Relative:
        set_scheme(base->scheme);
        if (c == '/' || (special && c == '\\')) {
          state = ParserState::RelativeSlash;
        } else {
          copy_base_authority();
          copy_base_path_and_query();
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            shorten_path(url);
            state = ParserState::Path;
            --pointer;
          }
        }
        break;

      case ParserState::RelativeSlash:
        // Two slashes start a new authority, so nothing but the scheme comes from the base. A
        // single one, as in "/x", keeps the base's authority and starts from an empty path.
        if (special && (c == '/' || c == '\\')) {
          state = ParserState::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = ParserState::Authority;
        } else {
          copy_base_authority();
          state = ParserState::Path;
          --pointer;
        }
        break;

      case ParserState::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          state = ParserState::SpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = ParserState::SpecialAuthorityIgnoreSlashes;
          --pointer;
        }
        break;

      case ParserState::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = ParserState::Authority;
          --pointer;
        }
        break;

      // Collects raw text until '@' shows it was credentials, or a delimiter shows that it belongs
      // to the host.
      case ParserState::Authority:
        if (c == '@') {
          // A second '@' means the earlier one was part of the credentials. For "a@b@h", username
          // is "a" after the first '@'; at the second, buffer "b" becomes "%40b" and username ends
          // as "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          // Goes byte by byte because the first ':' switches the target from username to password.
          // The flag outlives this loop, so text after a later '@' still goes to the password.
          for (char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username,
                           static_cast<unsigned char>(ch), detail::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return false;
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = ParserState::Host;
        } else {
          std::ptrdiff_t end = pointer + 1;
          while (end < n) {
            char d = input[static_cast<std::size_t>(end)];
            if (d == '@' || d == '/' || d == '?' || d == '#' || (special && d == '\\')) break;
            ++end;
          }
          buffer.append(input.substr(static_cast<std::size_t>(pointer),
                                     static_cast<std::size_t>(end - pointer)));
          pointer = end - 1;
        }
        break;

      case ParserState::Host:
      case ParserState::Hostname:
        if (has_override && url.scheme == "file") {
          --pointer;
          state = ParserState::FileHost;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return false;
          // The Hostname override takes no port, so "h:80" is refused before url.host changes. The
          // Host override goes on to the port, with the new host already stored by then.
          if (state_override == ParserState::Hostname) return false;
          if (!run_host_parser(buffer)) return false;
          url.has_host = true;
          url.host.swap(host_out);
          buffer.clear();
          state = ParserState::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // Leaves the delimiter for PathStart to examine.
          --pointer;
          if (special && buffer.empty()) return false;
          // A record with credentials or a port cannot have its host emptied.
          if (has_override && buffer.empty() && (url.includes_credentials() || url.port))
            return false;
          if (!run_host_parser(buffer)) return false;
          url.has_host = true;
          url.host.swap(host_out);
          buffer.clear();
          state = ParserState::PathStart;
          if (has_override) return true;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          // The run also stops at '[' and ']' so that each bracket gets its own round and updates
          // inside_brackets before a ':' is judged.
          std::ptrdiff_t end = pointer + 1;
          while (end < n) {
            char d = input[static_cast<std::size_t>(end)];
            if (d == ':' || d == '/' || d == '?' || d == '#' || d == '[' || d == ']' ||
                (special && d == '\\'))
              break;
            ++end;
          }
          buffer.append(input.substr(static_cast<std::size_t>(pointer),
                                     static_cast<std::size_t>(end - pointer)));
          pointer = end - 1;
        }
        break;

      case ParserState::Port:
        if (c != kEof && is_ascii_digit(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   has_override) {
          // With an override the number ends at the first character that is not a digit, so "80x"
          // sets port 80. Without one, such a character is an error.
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char digit : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              // Checking after each digit keeps the sum small: at most 65535 * 10 + 9, far within
              // 32 bits, however many digits follow. Leading zeros are harmless.
              if (port > 65535) return false;
            }
            auto value = static_cast<std::uint16_t>(port);
            if (value == default_port(url.scheme))
              url.port.reset();
            else
              url.port = value;
            buffer.clear();
            if (has_override) return true;
          }
          if (has_override) return false;
          state = ParserState::PathStart;
          --pointer;
        } else {
          return false;
        }
        break;

      case ParserState::File:
        // The base is optional here, since "file:" input is absolute. FileSlash also relies on
        // this load.
        load_base();
        set_scheme("file");
        // A file URL has a host even when it is empty, which makes from_record write the "//".
        url.has_host = true;
        url.host.clear();
        if (c == '/' || c == '\\') {
          state = ParserState::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.has_host = base->has_host;
          url.host.assign(base->host);
          copy_base_path_and_query();
          if (c == '?') {
            begin_query();
          } else if (c == '#') {
            begin_fragment();
          } else if (c != kEof) {
            url.has_query = false;
            url.query.clear();
            if (!starts_with_windows_drive_letter(rest_from_pointer()))
              shorten_path(url);
            else
              url.path.clear();
            state = ParserState::Path;
            --pointer;
          }
        } else {
          state = ParserState::Path;
          --pointer;
        }
        break;

      case ParserState::FileSlash:
        if (c == '/' || c == '\\') {
          state = ParserState::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.has_host = base->has_host;
            url.host.assign(base->host);
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base->opaque_path &&
                is_normalized_windows_drive_letter(first_segment(base->path)))
              append_segment(url, first_segment(base->path));
          }
          state = ParserState::Path;
          --pointer;
        }
        break;

      case ParserState::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!has_override && is_windows_drive_letter(buffer)) {
            state = ParserState::Path;  // the buffer becomes the first path segment
          } else if (buffer.empty()) {
            url.has_host = true;
            url.host.clear();
            if (has_override) return true;
            state = ParserState::PathStart;
          } else {
            if (!run_host_parser(buffer)) return false;
            // For file URLs "localhost" means the same as an empty host and is stored that way.
            if (host_out == "localhost") host_out.clear();
            url.has_host = true;
            url.host.swap(host_out);
            if (has_override) return true;
            buffer.clear();
            state = ParserState::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case ParserState::PathStart:
        if (special) {
          state = ParserState::Path;
          if (c != '/' && c != '\\') --pointer;
        } else if (!has_override && c == '?') {
          begin_query();
        } else if (!has_override && c == '#') {
          begin_fragment();
        } else if (c != kEof) {
          state = ParserState::Path;
          if (c != '/') --pointer;
        } else if (has_override && !url.has_host) {
          append_segment(url, {});
        }
        break;

      // Handles one segment at a time: buffer collects its encoded text, and the delimiter moves
      // it into url.path. With an override '?' and '#' are ordinary path characters.
      case ParserState::Path:
        if (c == kEof || c == '/' || (special && c == '\\') ||
            (!has_override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            // When no slash follows, the dots were the last segment and must leave a trailing
            // slash: "/a/.." goes from "/a" to "" and then to "/". When one follows, the next
            // segment brings its own slash.
            if (!slash) append_segment(url, {});
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) append_segment(url, {});
          } else {
            // Only the first segment of a file path is treated as a drive, and "C|" is stored as
            // "C:". shorten_path recognises only that form.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            append_segment(url, buffer);
          }
          buffer.clear();
          if (c == '?') {
            begin_query();
          }
          if (c == '#') {
            begin_fragment();
          }
        } else {
          // Take the whole run up to the next delimiter at once.
          std::ptrdiff_t end = pointer + 1;
          while (end < n) {
            char d = input[static_cast<std::size_t>(end)];
            if (d == '/' || (special && d == '\\') || (!has_override && (d == '?' || d == '#')))
              break;
            ++end;
          }
          append_encoded(buffer,
                         input.substr(static_cast<std::size_t>(pointer),
                                      static_cast<std::size_t>(end - pointer)),
                         detail::kPath);
          pointer = end - 1;
        }
        break;

      case ParserState::OpaquePath:
        if (c == '?') {
          begin_query();
        } else if (c == '#') {
          begin_fragment();
        } else if (c == ' ') {
          // Only a space directly before '?' or '#' is encoded: "a  ?" becomes "a %20". Other
          // spaces stay literal.
          if (remaining_starts_with('?') || remaining_starts_with('#'))
            url.path.append("%20");
          else
            url.path.push_back(' ');
        } else if (c != kEof) {
          append_encoded(url.path, static_cast<unsigned char>(c), detail::kC0Control);
        }
        break;

      case ParserState::Query:
        // UTF-8 only, so the query can be encoded as it is read.
        if ((!has_override && c == '#') || c == kEof) {
          if (c == '#') {
            begin_fragment();
          }
        } else {
          // Without an override the query runs to the next '#'. With one a '#' is data and
          // everything up to the end is taken.
          std::size_t end =
              has_override ? input.size() : input.find('#', static_cast<std::size_t>(pointer));
          if (end == std::string_view::npos) end = input.size();
          url.has_query = true;
          append_encoded(url.query,
                         input.substr(static_cast<std::size_t>(pointer),
                                      end - static_cast<std::size_t>(pointer)),
                         special ? detail::kSpecialQuery : detail::kQuery);
          pointer = static_cast<std::ptrdiff_t>(end) - 1;
        }
        break;

      case ParserState::Fragment:
        if (c != kEof) {
          url.has_fragment = true;
          // A '#' has no special meaning here, so the rest of the input is consumed at once and
          // the next round ends the loop.
          append_encoded(url.fragment, input.substr(static_cast<std::size_t>(pointer)),
                         detail::kFragment);
          pointer = n - 1;
        }
        break;
    }
    if (pointer >= n) break;
    ++pointer;
  }
  return true;
}

// Copies each component, so the record stays valid when the Url changes. Every field is
// overwritten, so out needs no clearing first.
void UrlParser::to_record(const Url& in, UrlRecord& out) {
  const BaseView v = view_of(in);
  out.scheme.assign(v.scheme);
  out.username.assign(v.username);
  out.password.assign(v.password);
  out.has_host = v.has_host;
  out.host.assign(v.host);
  out.port = v.port;
  out.path.assign(v.path);
  out.opaque_path = v.opaque_path;
  out.has_query = v.has_query;
  out.query.assign(v.query);
  out.has_fragment = v.has_fragment;
  out.fragment.assign(v.fragment);
}

// Writes the components in serialised order and notes each boundary as it is passed; view_of
// depends on exactly this layout. Offsets are 32 bits wide, so the serialised URL must be shorter
// than 4 GiB.
void UrlParser::from_record(const UrlRecord& in, Url& out) {
  std::string& b = out.buffer_;
  b.clear();
  // The 16 covers the separators: ':', "//", ':', '@', a port such as ":65535", '?' and '#' add up
  // to 13 bytes.
  b.reserve(in.scheme.size() + in.username.size() + in.password.size() + in.host.size() +
            in.path.size() + in.query.size() + in.fragment.size() + 16);
  auto pos = [&b] { return static_cast<std::uint32_t>(b.size()); };
  b.append(in.scheme);
  out.scheme_end_ = pos();
  b.push_back(':');
  out.detached_credentials_.clear();
  if (in.has_host) {
    b.append("//");
    b.append(in.username);
    // Recorded before the ':' or '@' is written, so the byte at this offset tells view_of whether
    // a password follows.
    out.username_end_ = pos();
    if (!in.password.empty()) {
      b.push_back(':');
      b.append(in.password);
    }
    if (in.includes_credentials()) b.push_back('@');
    out.host_start_ = pos();
    b.append(in.host);
    out.host_end_ = pos();
    if (in.port) {
      b.push_back(':');
      b.append(std::to_string(*in.port));
    }
    out.port_end_ = pos();
  } else {
    // Without a host these offsets all collapse to the position just after the scheme's colon.
    out.username_end_ = out.host_start_ = out.host_end_ = out.port_end_ = pos();
    // Credentials without a host are not part of the serialisation but stay in the record.
    if (in.includes_credentials()) {
      out.detached_credentials_ = in.username;
      out.detached_credentials_.push_back(':');
      out.detached_credentials_.append(in.password);
    }
  }
  if (!in.has_host && !in.opaque_path && in.path.size() > 1 && in.path[0] == '/' &&
      in.path[1] == '/')
    b.append("/.");
  out.path_start_ = pos();
  b.append(in.path);
  out.query_start_ = pos();
  if (in.has_query) {
    b.push_back('?');
    b.append(in.query);
  }
  out.fragment_start_ = pos();
  if (in.has_fragment) {
    b.push_back('#');
    b.append(in.fragment);
  }
  out.port_ = in.port;
  out.has_host_ = in.has_host;
  out.opaque_path_ = in.opaque_path;
  out.has_query_ = in.has_query;
  out.has_fragment_ = in.has_fragment;
}

namespace {

// Host bytes the fast path takes as they are (after lower-casing).
constexpr std::array<bool, 256> kFastHost = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
  t['-'] = t['.'] = t['_'] = true;
  return t;
}();

}  // namespace

// The record is filled completely before out is written. A failed parse therefore leaves out
// untouched, and base may be the same object as out.
bool UrlParser::parse_general(std::string_view input, const Url* base, Url& out) {
  thread_local UrlRecord record;
  record.clear();
  if (!basic_parse(input, base, record, std::nullopt)) return false;
  from_record(record, out);
  return true;
}

// Handles a special scheme other than "file", a plain host and parts that need no encoding. False
// does not mean the URL is invalid, only that this path does not take it. The checks all come
// before the first write, so out is unchanged on false. The input must not point into out's
// buffer, which is cleared before the text is copied.
bool UrlParser::try_fast_parse(std::string_view in, Url& out) {
  const std::size_t n = in.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  if (n < 4 || !is_ascii_alpha(at(0))) return false;
  // Scheme: one of the special schemes with an authority, then "://".
  char scheme[6];
  std::size_t i = 0;
  // The longest accepted scheme has five letters. Reading up to six makes a longer word such as
  // "httpsx" fail the lookup instead of matching on its first five.
  while (i < n && i < 6 && is_ascii_alpha(at(i))) {
    scheme[i] = static_cast<char>(ascii_lower(at(i)));
    ++i;
  }
  const std::string_view scheme_view(scheme, i);
  const int scheme_port = special_scheme_port(scheme_view);
  if (scheme_port <= 0) return false;  // not special, or "file"
  if (i + 3 > n || in[i] != ':' || in[i + 1] != '/' || in[i + 2] != '/') return false;
  const std::size_t host_begin = i + 3;
  std::size_t p = host_begin;
  while (p < n && kFastHost[at(p)]) ++p;
  const std::size_t host_end = p;
  if (host_end == host_begin) return false;
  if (p < n && in[p] != ':' && in[p] != '/' && in[p] != '?' && in[p] != '#') return false;
  // Port: digits only; an empty port is no port.
  std::optional<std::uint16_t> port;
  if (p < n && in[p] == ':') {
    ++p;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (p < n && is_ascii_digit(at(p))) {
      value = value * 10 + static_cast<std::uint32_t>(at(p) - '0');
      if (value > 65535) return false;
      ++p;
      ++digits;
    }
    // Credentials that look like a host and port, as in "u:80@h", are turned away here by the '@'.
    if (p < n && in[p] != '/' && in[p] != '?' && in[p] != '#') return false;
    if (digits > 0 && static_cast<int>(value) != scheme_port)
      port = static_cast<std::uint16_t>(value);
  }
  // Path: nothing to encode, no backslash or percent sign, no segment starting with a dot.
  const std::size_t path_begin = p;
  while (p < n && in[p] != '?' && in[p] != '#') {
    unsigned char c = at(p);
    // A percent sign is refused because "%2e" could form a dot segment.
    if (c == '\\' || c == '%' || detail::in_set(c, detail::kPath)) return false;
    // A non-empty path starts with '/', so a '.' is never its first byte and in[p - 1] lies inside
    // the path or on that slash. This also turns away harmless names like ".x", which merely take
    // the slower route.
    if (c == '.' && in[p - 1] == '/') return false;
    ++p;
  }
  const std::size_t path_end = p;
  std::size_t query_begin = p, query_end = p;
  if (p < n && in[p] == '?') {
    query_begin = ++p;
    while (p < n && in[p] != '#') {
      if (detail::in_set(at(p), detail::kSpecialQuery)) return false;
      ++p;
    }
    query_end = p;
  }
  std::size_t fragment_begin = p;
  const bool has_fragment = p < n && in[p] == '#';
  if (has_fragment) {
    fragment_begin = ++p;
    for (; p < n; ++p)
      if (detail::in_set(at(p), detail::kFragment)) return false;
  }
  // query_begin was moved past the '?', so it differs from path_end even when the query is empty,
  // as in "/p?".
  const bool has_query = query_begin != path_end;
  // A host ending in a number is an IPv4 address or fails; case does not change the answer.
  if (detail::ends_in_a_number(in.substr(host_begin, host_end - host_begin))) return false;

  std::string& b = out.buffer_;
  b.clear();
  // The output exceeds the input by at most one byte, the '/' added for an empty path.
  b.reserve(n + 8);
  b.append(scheme_view);
  out.scheme_end_ = static_cast<std::uint32_t>(b.size());
  b.append("://");
  // No credentials: username_end_ equals host_start_, which view_of reads as an empty username and
  // password.
  out.username_end_ = out.host_start_ = static_cast<std::uint32_t>(b.size());
  for (std::size_t k = host_begin; k < host_end; ++k)
    b.push_back(static_cast<char>(ascii_lower(at(k))));
  out.host_end_ = static_cast<std::uint32_t>(b.size());
  if (port) {
    b.push_back(':');
    b.append(std::to_string(*port));
  }
  out.port_end_ = out.path_start_ = static_cast<std::uint32_t>(b.size());
  if (path_begin == path_end)
    b.push_back('/');
  else
    b.append(in.substr(path_begin, path_end - path_begin));
  out.query_start_ = static_cast<std::uint32_t>(b.size());
  if (has_query) {
    b.push_back('?');
    b.append(in.substr(query_begin, query_end - query_begin));
  }
  out.fragment_start_ = static_cast<std::uint32_t>(b.size());
  if (has_fragment) {
    b.push_back('#');
    b.append(in.substr(fragment_begin));
  }
  out.port_ = port;
  out.has_host_ = true;
  out.opaque_path_ = false;
  out.has_query_ = has_query;
  out.has_fragment_ = has_fragment;
  // out may be reused from an earlier parse that left credentials here.
  out.detached_credentials_.clear();
  return true;
}

}  // namespace weburl
