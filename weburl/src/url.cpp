/*
 * Parses URLs into one href buffer with offsets into it, and reads and edits them in that form.
 * Getters cut their text out of the buffer, except for the port number and for credentials without
 * a host, which are kept separately. Parsing first tries a fast path and otherwise runs the state
 * machine on a record that is then flattened into the buffer. Setters expand the URL into such a
 * record, change it and write it back. The record is shared per thread, so one operation must be
 * done with it before another begins.
 */
#include "weburl/url.h"

#include <limits>

#include "encoding.h"
#include "url_parser.h"

namespace weburl {
namespace {

// Scratch records reused across calls on a thread, so a parse allocates little more than the
// resulting href buffer.
UrlRecord& scratch_url() {
  // One record per thread needs no lock, but a reference to it must not be held across another
  // parse or setter call, which would overwrite it.
  thread_local UrlRecord record;
  return record;
}

// Components grow to at most three times the input plus what the records held, so only large
// inputs can leave large buffers behind.
struct ReleaseScratchUrl {
  bool large;
  // Size is judged up front from the bytes involved: 65536 keeps the buffers for reuse, 65537
  // releases them. The release happens in the destructor, so it also covers early returns and
  // exceptions.
  explicit ReleaseScratchUrl(std::size_t involved) : large(involved > 64 * 1024) {}
  ~ReleaseScratchUrl() {
    if (large) scratch_url().release_large_buffers();
  }
};

// Offsets into the buffer are 32-bit, so the href must stay below that range, with some room to
// spare.
constexpr std::size_t kMaxHref = std::numeric_limits<std::uint32_t>::max() - 16;

// Adds up the components plus 16 bytes for what the sum leaves out, such as delimiters and the
// port. It must pass before a record is flattened, or offsets could wrap.
bool fits(const UrlRecord& r) {
  return r.scheme.size() + r.username.size() + r.password.size() + r.host.size() + r.path.size() +
             r.query.size() + r.fragment.size() + 16 <
         kMaxHref;
}

// UTF-8 percent-encode with the userinfo set; bytes that are not UTF-8 count as U+FFFD.
void append_scalar_values_encoded(std::string& out, std::string_view value) {
  // Valid input, the usual case, is encoded straight from the view; only invalid input pays for a
  // repaired copy.
  if (detail::is_valid_utf8(value)) {
    detail::append_encoded(out, value, detail::kUserinfo);
    return;
  }
  std::string fixed;
  detail::append_utf8_replacing(fixed, value);
  detail::append_encoded(out, fixed, detail::kUserinfo);
}

// A setter's record operation: the URL's record is edited in the scratch record and written
// back when the result fits. Never throws.
template <class Edit>
void edit_record(Url& target, std::size_t involved, Edit edit) {
  // Only the scratch record changes until the last step, so an edit that throws or grows too large
  // leaves the target as it was.
  try {
    ReleaseScratchUrl release(involved);
    UrlRecord& url = scratch_url();
    UrlParser::to_record(target, url);
    edit(url);
    if (fits(url)) UrlParser::from_record(url, target);
  } catch (...) {
  }
}

std::string_view view(const std::string& b, std::uint32_t from, std::uint32_t to) {
  return std::string_view(b).substr(from, to - from);
}

}  // namespace

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  try {
    // Encoding can turn one byte into three, as a space becomes "%20", so a quarter of the limit
    // leaves room for that growth.
    if (input.size() > kMaxHref / 4) return std::nullopt;
    Url fast;
    // The attempt writes to its own Url, so when it declines, nothing partial reaches the full
    // parser. The base plays no part in it.
    if (UrlParser::try_fast_parse(input, fast)) return fast;
    ReleaseScratchUrl release(input.size() + (base != nullptr ? base->buffer_.size() : 0));
    UrlRecord& url = scratch_url();
    url.clear();
    if (!UrlParser::basic_parse(input, base, url, std::nullopt)) return std::nullopt;
    if (!fits(url)) return std::nullopt;
    Url result;
    UrlParser::from_record(url, result);
    return result;
  } catch (...) {
    return std::nullopt;
  }
}

bool Url::parse_with_state_override(std::string_view input, ParserState state_override) {
  try {
    if (input.size() > kMaxHref / 4) return false;
    ReleaseScratchUrl release(input.size() + buffer_.size() + detached_credentials_.size());
    UrlRecord& url = scratch_url();
    UrlParser::to_record(*this, url);
    bool ok = UrlParser::basic_parse(input, nullptr, url, state_override);
    // The record is written back even when the parser reports failure, and ok only passes that
    // report on. An oversized result is dropped and leaves this URL unchanged.
    if (!fits(url)) return false;
    UrlParser::from_record(url, *this);
    return ok;
  } catch (...) {
    return false;
  }
}

std::string Url::href() const {
  return buffer_;
}

std::string Url::href_without_fragment() const {
  // Works without a check because fragment_start_ equals the buffer's end when there is no
  // fragment.
  return buffer_.substr(0, fragment_start_);
}

std::string Url::origin() const {
  std::string_view s = scheme();
  if (s == "blob") {
    auto path_url = parse(pathname());
    if (path_url && (path_url->scheme() == "http" || path_url->scheme() == "https"))
      return path_url->origin();
    return "null";  // includes "file", whose origin is opaque here
  }
  if (detail::special_scheme_port(s) > 0) {  // special but not "file"
    std::string out(s);
    out.append("://");
    out.append(view(buffer_, host_start_, port_end_));
    return out;
  }
  return "null";
}

std::string Url::protocol() const {
  // scheme_end_ is the index of the colon, so one more character includes it.
  return std::string(view(buffer_, 0, scheme_end_ + 1));
}

std::string Url::username() const {
  // Without a host the buffer has no place for credentials, so they are kept as "user:password".
  // With no colon, find gives npos and the whole string is the username.
  if (!has_host_)
    return std::string(detached_credentials_.substr(0, detached_credentials_.find(':')));
  return std::string(view(buffer_, scheme_end_ + 3, username_end_));
}

std::string Url::password() const {
  if (!has_host_) {
    std::size_t colon = detached_credentials_.find(':');
    return colon == std::string::npos ? std::string() : detached_credentials_.substr(colon + 1);
  }
  if (username_end_ < host_start_ && buffer_[username_end_] == ':')
    return std::string(view(buffer_, username_end_ + 1, host_start_ - 1));
  return {};
}

std::string Url::host() const {
  return std::string(view(buffer_, host_start_, port_end_));
}

std::string Url::hostname() const {
  return std::string(view(buffer_, host_start_, host_end_));
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::pathname() const {
  return std::string(view(buffer_, path_start_, query_start_));
}

std::string Url::search() const {
  // A bare "?" has length 1 and reads as empty here, while query() still reports it as present.
  if (!has_query_ || fragment_start_ - query_start_ <= 1) return {};
  return std::string(view(buffer_, query_start_, fragment_start_));
}

std::string Url::hash() const {
  if (!has_fragment_ || buffer_.size() - fragment_start_ <= 1) return {};
  return buffer_.substr(fragment_start_);
}

void Url::set_username(std::string_view value) {
  const std::size_t involved = value.size() + buffer_.size() + detached_credentials_.size();
  edit_record(*this, involved, [&](UrlRecord& url) {
    url.username.clear();
    append_scalar_values_encoded(url.username, value);
  });
}

void Url::set_password(std::string_view value) {
  const std::size_t involved = value.size() + buffer_.size() + detached_credentials_.size();
  edit_record(*this, involved, [&](UrlRecord& url) {
    url.password.clear();
    append_scalar_values_encoded(url.password, value);
  });
}

void Url::set_search(std::string_view value) {
  const std::size_t involved = value.size() + buffer_.size() + detached_credentials_.size();
  edit_record(*this, involved, [&](UrlRecord& url) {
    url.query.clear();
    // An empty value removes the query. A lone "?" keeps an empty one, because has_query is set
    // after the prefix is stripped.
    if (value.empty()) {
      url.has_query = false;
    } else {
      if (value.front() == '?') value.remove_prefix(1);
      url.has_query = true;
      UrlParser::basic_parse(value, nullptr, url, ParserState::Query);
    }
  });
}

void Url::set_hash(std::string_view value) {
  const std::size_t involved = value.size() + buffer_.size() + detached_credentials_.size();
  edit_record(*this, involved, [&](UrlRecord& url) {
    url.fragment.clear();
    // The same rule as in set_search: an empty value removes the fragment, "#" leaves an empty
    // one.
    if (value.empty()) {
      url.has_fragment = false;
    } else {
      if (value.front() == '#') value.remove_prefix(1);
      url.has_fragment = true;
      UrlParser::basic_parse(value, nullptr, url, ParserState::Fragment);
    }
  });
}

void Url::set_protocol(std::string_view value) {
  std::string input(value);
  // The scheme states end at a colon, so one is appended for values like "https"; if the value
  // already has one, parsing ends there.
  input.push_back(':');
  parse_with_state_override(input, ParserState::SchemeStart);
}

void Url::set_host(std::string_view value) {
  // An opaque path rules out a host, so the call does nothing.
  if (opaque_path_) return;
  parse_with_state_override(value, ParserState::Host);
}

void Url::set_hostname(std::string_view value) {
  if (opaque_path_) return;
  parse_with_state_override(value, ParserState::Hostname);
}

void Url::set_port(std::string_view value) {
  if (cannot_have_username_password_port()) return;
  // An empty value removes the port, which is done on the record directly without running the
  // parser.
  if (value.empty()) {
    ReleaseScratchUrl release(value.size() + buffer_.size() + detached_credentials_.size());
    UrlRecord& url = scratch_url();
    UrlParser::to_record(*this, url);
    url.port.reset();
    UrlParser::from_record(url, *this);
    return;
  }
  parse_with_state_override(value, ParserState::Port);
}

void Url::set_pathname(std::string_view value) {
  if (opaque_path_) return;
  const std::size_t involved = value.size() + buffer_.size() + detached_credentials_.size();
  edit_record(*this, involved, [&](UrlRecord& url) {
    // The old path is cleared first because the parser appends segments to the record's path.
    url.path.clear();
    UrlParser::basic_parse(value, nullptr, url, ParserState::PathStart);
  });
}

bool Url::cannot_have_username_password_port() const {
  // Credentials and ports need a non-empty host, and file URLs take neither; equal host offsets
  // mean an empty host.
  return !has_host_ || host_start_ == host_end_ || scheme() == "file";
}

std::string_view Url::scheme() const {
  return view(buffer_, 0, scheme_end_);
}

bool Url::has_host() const {
  return has_host_;
}

std::optional<std::uint16_t> Url::port_number() const {
  return port_;
}

bool Url::has_opaque_path() const {
  return opaque_path_;
}

std::optional<std::string> Url::query() const {
  // nullopt means no '?' at all, and an empty string means a '?' with nothing after it. The +1
  // skips the delimiter.
  if (!has_query_) return std::nullopt;
  return std::string(view(buffer_, query_start_ + 1, fragment_start_));
}

std::optional<std::string> Url::fragment() const {
  if (!has_fragment_) return std::nullopt;
  return buffer_.substr(fragment_start_ + 1);
}

bool Url::is_special() const {
  return detail::is_special_scheme(scheme());
}

}  // namespace weburl
