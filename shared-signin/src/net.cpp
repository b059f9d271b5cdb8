/*
 * Sends sign-in requests as JSON through one reusable libcurl handle and turns the replies into
 * tokens or a NetError. The constructor sets the options that last for the client's life, while
 * post_json sets the ones for a single request and detaches its local buffers afterwards. The
 * ticket, session and refresh calls go through post_and_read, which writes the body, sends it,
 * checks the status and parses the reply. Logout calls post_json directly and gives up the reply
 * at its head. Requests share the handle, so a client must not be used by two threads at once.
 */
#include "vebro/signin/net.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ca_bundle.h"
#include "calvory/platform_settings.h"

namespace vebro::signin {
namespace {

using nlohmann::json;

// A reply larger than this is not a sign-in reply.
constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

// Must run before the first curl_easy_init. The once_flag makes clients built at the same time on
// several threads wait for a single initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlSlist = std::unique_ptr<curl_slist, SlistDeleter>;

struct Sink {
  std::string body;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Tested before the append, so the body never grows past kMaxBody; exactly 4194304 bytes still
  // pass. Returning less than n makes libcurl stop with a write error, and too_large makes
  // post_json mark the body as incomplete.
  if (sink->body.size() + n > kMaxBody) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

// Watches the header blocks of a transfer whose reply is dropped: the blank line that ends
// the head of the final response (not an interim 1xx, not a redirect that will be followed)
// ends the transfer.
struct HeadWatch {
  long status = 0;
  bool location = false;
};

// Only the line is lowered, so the prefix must be given in lower case.
bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  return true;
}

size_t on_header_drop_at_head(char* data, size_t size, size_t count, void* user) {
  auto* watch = static_cast<HeadWatch*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  // Each response of a redirect chain starts with its own status line, so the state is reset here.
  // "HTTP/1.1 302 Found" gives 302, as from_chars stops at the next space; without a readable
  // number the status stays 0 and the next blank line ends the transfer.
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    watch->status = 0;
    watch->location = false;
    if (space != std::string_view::npos)
      std::from_chars(line.data() + space + 1, line.data() + line.size(), watch->status);
  } else if (starts_with_nocase(line, "location:")) {
    watch->location = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = watch->status >= 100 && watch->status < 200;
    // A 302 with Location lets the transfer go on to the next response, while a 304 without it
    // counts as final.
    const bool followed = watch->status >= 300 && watch->status < 400 && watch->location;
    if (!interim && !followed) return 0;  // the final head: stop before the body
  }
  return n;
}

// Second stop behind the header watch: a body chunk that still arrives is refused, which also ends
// the transfer.
size_t on_body_dropped(char*, size_t, size_t, void*) {
  return 0;
}

// A header value must not end the header early (line breaks) or carry other control bytes.
bool valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

bool append_header(CurlSlist& list, const std::string& line) {
  // libcurl copies the text and returns the head of the list, the same pointer as before unless
  // the list was empty. Hence the release before the reset: a plain reset would free the list that
  // next points to. On failure the old list stays owned and unchanged.
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next == nullptr) return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// Compact JSON; object keys come out in ascending byte order. Texts that are not UTF-8
// cannot be written as JSON.
std::optional<std::string> dump_body(const json& body) {
  try {
    return body.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// The status is judged before the body, so a 401 with a cut-off body is still Refused and a 500
// with valid JSON is still Unavailable. Only a 2xx reply can end as BadReply.
support::Expected<json, NetError> read_json_response(const RawResponse& response) {
  if (response.status == 401 || response.status == 403)
    return support::Unexpected{NetError::Refused};
  if (response.status < 200 || response.status > 299)
    return support::Unexpected{NetError::Unavailable};
  if (!response.body_complete) return support::Unexpected{NetError::BadReply};
  json value = json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return support::Unexpected{NetError::BadReply};
  return value;
}

// The result points into reply and is valid only while reply lives, so callers copy the string
// before returning. A field holding null or a number counts as missing.
const std::string* string_field(const json& reply, const char* key) {
  if (!reply.is_object()) return nullptr;
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

support::Expected<json, NetError> post_and_read(HttpClient& client, std::string_view path,
                                                const json& body,
                                                std::optional<std::string_view> bearer = {}) {
  auto text = dump_body(body);
  // A body that cannot be written as JSON is reported as Unavailable without sending anything.
  if (!text) return support::Unexpected{NetError::Unavailable};
  auto response = client.post_json(path, *text, bearer);
  if (!response) return support::Unexpected{response.error()};
  return read_json_response(*response);
}

// libcurl hands every new TLS context here, its own CA loading switched off (see ca_bundle.h).
CURLcode add_trust(CURL*, void* ssl_ctx, void* user) {
  // The store still belongs to the TLS context, so it must not be freed here. An error return
  // fails the connection instead of going on without the anchors.
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!detail::add_trust_anchors(store, *static_cast<detail::TrustSources*>(user)))
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// Where this libcurl would take its trust anchors from, when it runs on OpenSSL and can say.
std::optional<detail::TrustSources> curl_trust_sources(CURL* c, const std::string& ca_file) {
  // add_trust casts libcurl's context to an SSL_CTX, which holds only for an OpenSSL backend. With
  // any other backend the constructor leaves the loading of CAs to libcurl.
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->ssl_version == nullptr ||
      std::strncmp(info->ssl_version, "OpenSSL/", 8) != 0)
    return std::nullopt;
  char* file = nullptr;
  char* dir = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CAINFO, &file) != CURLE_OK ||
      curl_easy_getinfo(c, CURLINFO_CAPATH, &dir) != CURLE_OK)
    return std::nullopt;
  detail::TrustSources sources;
  // A caller's ca_file replaces only the default file; the default directory is kept beside it.
  // The strings from getinfo belong to libcurl and may be null.
  sources.file = !ca_file.empty() ? ca_file : file != nullptr ? file : "";
  sources.dir = dir != nullptr ? dir : "";
  return sources;
}

}  // namespace

// Has no trailing slash, because post_json appends paths that begin with one.
std::string platform_origin() {
  return "https://" + std::string(calvory::platform::kAppHost);
}

struct HttpClient::Handle {
  // Declared first, so it outlives the TLS stores of the handle that point into it.
  detail::TrustSources trust;
  std::unique_ptr<CURL, CurlDeleter> curl;
  CurlSlist resolve;
};

HttpClient::HttpClient(ClientOptions options) : handle_(std::make_unique<Handle>()) {
  global_init();
  handle_->curl.reset(curl_easy_init());
  // Ends the process, so the code below and post_json can use the handle without a null check.
  // Options that fail to apply are handled more mildly at the end.
  if (!handle_->curl) {
    std::fputs("shared sign-in: cannot build an HTTP client\n", stderr);
    std::abort();
  }
  origin_ = options.origin.empty() ? platform_origin() : options.origin;
  CURL* c = handle_->curl.get();

  bool ok = true;
  // ok latches: after the first failure the later calls are skipped. The value goes on to a
  // variadic function with its own type, so numeric options must be passed as long, as in 1L.
  auto set = [&](CURLoption opt, auto value) {
    ok = ok && curl_easy_setopt(c, opt, value) == CURLE_OK;
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  set(CURLOPT_USERAGENT, std::string(kSigninUserAgent).c_str());
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  // Tokens travel in the bodies: never follow a redirect to plain http.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_VERBOSE, 0L);
  if (auto trust = curl_trust_sources(c, options.ca_file)) {
    // Moved to its final place before its address is given to libcurl. The Handle is on the heap,
    // so that address also holds after the client is moved.
    handle_->trust = std::move(*trust);
    set(CURLOPT_SSL_CTX_FUNCTION, &add_trust);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&handle_->trust));
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  } else if (!options.ca_file.empty()) {
    set(CURLOPT_CAINFO, options.ca_file.c_str());
  }
  // libcurl keeps the pointer to this list rather than a copy, so the list lives in the Handle and
  // not in this constructor.
  for (const auto& entry : options.resolve) ok = ok && append_header(handle_->resolve, entry);
  if (handle_->resolve) set(CURLOPT_RESOLVE, handle_->resolve.get());

  configured_ = ok;
  if (!ok) {
    // The library's own defaults, with a bound on the whole request.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
  }
}

// Defaulted here and not in the class, because destroying a Handle needs its full definition. A
// moved-from client has no Handle left, and post_json would dereference null.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

support::Expected<RawResponse, NetError> HttpClient::post_json(
    std::string_view path, std::string_view body, std::optional<std::string_view> bearer,
    ReplyUse use) {
  CURL* c = handle_->curl.get();
  CurlSlist headers;
  bool ok = append_header(headers, "Accept: */*") &&
            append_header(headers, "Content-Type: application/json") &&
            // No "Expect: 100-continue" round trip for larger bodies.
            append_header(headers, "Expect:");
  std::string auth;
  if (bearer) {
    // Checked before anything is sent; a bearer with a line break could otherwise add headers of
    // its own.
    if (!valid_header_value(*bearer)) return support::Unexpected{NetError::Unavailable};
    auth.append("Authorization: Bearer ").append(*bearer);
    ok = ok && append_header(headers, auth);
    // Wipe our copy; libcurl keeps its own for the request only.
    std::fill(auth.begin(), auth.end(), '\0');
  }
  if (!ok) return support::Unexpected{NetError::Unavailable};

  const std::string url = origin_ + std::string(path);
  Sink sink;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // The size must be set before the copy: libcurl copies that many bytes at once, and without a
  // size it would stop at the first zero byte.
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  HeadWatch watch;
  const bool drop = use == ReplyUse::DropAtHead;
  // Set on each call, since the handle keeps the callback of the request before.
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, drop ? on_body_dropped : on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (drop) {
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_drop_at_head);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &watch);
    // A proxy's answer to CONNECT is not the platform's head.
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  const CURLcode result = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The header list, the body buffer and the watch die here: detach them from the handle.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
  if (drop) {
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
  }
  // The size stays with the handle: reset it first, or the copy would read past "".
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, "");

  // The status decides, not the curl result. Stopping at the head of a 204 gives a write error,
  // yet the status is 204 and the caller gets a response with body_complete false. Status 0 means
  // that no response head came at all, as when the connection fails.
  if (status == 0) return support::Unexpected{NetError::Unavailable};
  RawResponse response;
  response.status = status;
  response.body_complete = result == CURLE_OK && !sink.too_large;
  response.body = std::move(sink.body);
  return response;
}

HttpClient signin_http_client(ClientOptions options) {
  return HttpClient(std::move(options));
}

support::Expected<std::string, NetError> request_sso_ticket(HttpClient& client,
                                                            std::string_view access_token) {
  auto reply =
      post_and_read(client, "/api/sso/ticket", json{{"panel", "lirn-desktop"}}, access_token);
  if (!reply) return support::Unexpected{reply.error()};
  const std::string* ticket = string_field(*reply, "ticket");
  // A ticket of 15 bytes is a BadReply, one of 16 is accepted.
  if (ticket == nullptr || ticket->size() < 16) return support::Unexpected{NetError::BadReply};
  return *ticket;
}

support::Expected<ClientSession, NetError> exchange_ticket_for_session(HttpClient& client,
                                                                       std::string_view ticket) {
  auto reply = post_and_read(client, "/api/sso/client-session", json{{"ticket", ticket}});
  if (!reply) return support::Unexpected{reply.error()};
  const json& r = *reply;
  if (!r.is_object()) return support::Unexpected{NetError::BadReply};
  auto user = r.find("user");
  if (user == r.end()) return support::Unexpected{NetError::BadReply};
  // A user that is not an object gives a null id here, so the test below covers that case too.
  const std::string* id = string_field(*user, "id");
  const std::string* token = string_field(r, "token");
  const std::string* refresh = string_field(r, "refreshToken");
  if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr)
    return support::Unexpected{NetError::BadReply};
  return ClientSession{*id, *token, *refresh};
}

support::Expected<RefreshedTokens, NetError> refresh_tokens(HttpClient& client,
                                                            std::string_view refresh_token) {
  auto reply = post_and_read(client, "/api/auth/refresh", json{{"refreshToken", refresh_token}});
  if (!reply) return support::Unexpected{reply.error()};
  const std::string* token = string_field(*reply, "token");
  const std::string* refresh = string_field(*reply, "refreshToken");
  // Both tokens are required: a reply that brings only a new access token is a BadReply.
  if (token == nullptr || refresh == nullptr) return support::Unexpected{NetError::BadReply};
  return RefreshedTokens{*token, *refresh};
}

// Best effort: neither an unwritable body nor a failed request is reported. Dropping the reply at
// its head keeps the wait short for sign_out_everywhere, which calls this after taking the device
// lock.
void logout_everywhere(HttpClient& client, std::string_view refresh_token) {
  auto body = dump_body(json{{"everywhere", true}, {"refreshToken", refresh_token}});
  if (!body) return;
  (void)client.post_json("/api/auth/logout", *body, std::nullopt, HttpClient::ReplyUse::DropAtHead);
}

}  // namespace vebro::signin
