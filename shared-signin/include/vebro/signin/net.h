#pragma once
// The four HTTPS calls to the platform's sign-in API.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"
#include "vebro/signin/codes.h"

namespace vebro::signin {

// "https://" + the platform's app host: where every request goes.
std::string platform_origin();

inline constexpr std::string_view kSigninUserAgent = "VebroDesktop-Signin/0.1.0";

// Settings of the client; the defaults are production's. Tests point it at a loopback
// server (origin, resolve entries "host:port:address", their own CA) and may shorten the
// time-outs.
struct ClientOptions {
  std::string origin;                // empty: platform_origin()
  std::vector<std::string> resolve;  // extra CURLOPT_RESOLVE entries
  std::string ca_file;               // empty: the system's certificate store
  std::chrono::milliseconds connect_timeout{4000};
  std::chrono::milliseconds timeout{8000};
};

// What came back from one POST whose status line arrived.
struct RawResponse {
  long status = 0;
  bool body_complete = false;  // the transfer finished without error
  std::string body;
};

// A blocking HTTPS client owned by one sign-in operation. Not shared between threads.
class HttpClient {
 public:
  explicit HttpClient(ClientOptions options = {});
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  const std::string& origin() const { return origin_; }
  // False when the settings could not be applied and the default client stands in.
  bool configured() const { return configured_; }

  // What the caller does with the reply: read it whole, or drop it once the final head is in.
  enum class ReplyUse { Read, DropAtHead };

  // POSTs a JSON body to origin + path. `bearer` adds "Authorization: Bearer …". Fails
  // (Unavailable) when the request cannot be sent or no status arrives. With DropAtHead the
  // transfer ends after the head of the final response (redirects are still followed), and
  // the response holds its status only.
  support::Expected<RawResponse, NetError> post_json(std::string_view path, std::string_view body,
                                                     std::optional<std::string_view> bearer,
                                                     ReplyUse use = ReplyUse::Read);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string origin_;
  bool configured_ = false;
};

HttpClient signin_http_client(ClientOptions options = {});

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct RefreshedTokens {
  std::string token;
  std::string refresh_token;
};

support::Expected<std::string, NetError> request_sso_ticket(HttpClient& client,
                                                            std::string_view access_token);
support::Expected<ClientSession, NetError> exchange_ticket_for_session(HttpClient& client,
                                                                       std::string_view ticket);
support::Expected<RefreshedTokens, NetError> refresh_tokens(HttpClient& client,
                                                            std::string_view refresh_token);
// Sends the sign-out and drops the reply unread; failures are ignored.
void logout_everywhere(HttpClient& client, std::string_view refresh_token);

}  // namespace vebro::signin
