// The four platform calls against a real HTTPS server on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "calvory/platform_settings.h"
#include "test_support.h"
#include "vebro/signin/net.h"

namespace {
using namespace vebro::signin;
using signin_test::PlatformServer;
using signin_test::Reply;

// Obviously fake values: printing them would give nothing away.
constexpr std::string_view kAccess = "fake-access-token";
// 22 bytes, above the 16 that the ticket table below shows to be the minimum, so replies built
// from it are accepted.
constexpr std::string_view kTicket = "fake-ticket-0123456789";
constexpr std::string_view kRefresh = "fake-refresh-token-0123";

// Each test gets its own server, so its request list starts empty. The exact counts in the tests
// depend on that.
class NetTest : public ::testing::Test {
 protected:
  // A proxy taken from the environment could draw the requests away from the loopback server. The
  // variables stay unset for the rest of the process.
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
  }
  PlatformServer server;
  // Declared after the server, since it takes its options from there, and therefore also destroyed
  // before it.
  HttpClient client{server.client_options()};
};

// The ticket is pasted in without escaping, so it must not hold quotes, backslashes or control
// characters.
std::string ticket_json(const std::string& ticket) {
  return R"({"ticket":")" + ticket + R"("})";
}

TEST_F(NetTest, TicketReplyTable) {
  struct Case {
    Reply reply;
    std::optional<NetError> error;  // nullopt: accepted
    const char* what;
  };
  const std::string sixteen(16, 'T');
  // 401 and 403 mean Refused whatever the body says, and other statuses outside 2xx mean
  // Unavailable. Only a 2xx body is looked into, and one without a usable ticket is BadReply. The
  // length limit sits between 15 and 16 bytes, and unknown fields are ignored.
  const Case cases[] = {
      {{401, R"({"error":"x"})"}, NetError::Refused, "401"},
      {{403, ticket_json(sixteen)}, NetError::Refused, "403 even with a ticket"},
      {{404, "not found", "text/plain"}, NetError::Unavailable, "404"},
      {{500, ticket_json(sixteen)}, NetError::Unavailable, "500"},
      {{302, ""}, NetError::Unavailable, "redirect without a location"},
      {{200, "<html><body>hi</body></html>", "text/html"}, NetError::BadReply, "html"},
      {{200, ""}, NetError::BadReply, "empty body"},
      {{200, "[1,2]"}, NetError::BadReply, "not an object"},
      {{200, R"({"other":"x"})"}, NetError::BadReply, "no ticket"},
      {{200, R"({"ticket":1234567890123456789})"}, NetError::BadReply, "numeric ticket"},
      {{200, ticket_json(std::string(15, 'T'))}, NetError::BadReply, "15 bytes"},
      {{200, ticket_json(sixteen)}, std::nullopt, "16 bytes"},
      {{201, R"({"ticket":")" + sixteen + R"(","extra":[1,{}]})"}, std::nullopt, "201, extra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.reply("/api/sso/ticket", c.reply);
    auto ticket = request_sso_ticket(client, kAccess);
    if (c.error) {
      // Stops the test before error() is called on a result that holds a ticket.
      ASSERT_FALSE(ticket);
      EXPECT_EQ(code_text(ticket.error()), code_text(*c.error));
    } else {
      ASSERT_TRUE(ticket);
      EXPECT_EQ(*ticket, sixteen);
    }
  }
}

TEST_F(NetTest, SessionReplyTable) {
  struct Case {
    std::string body;
    bool ok;
    const char* what;
  };
  // The id must be a non-empty string inside a user object, and both tokens must be present. The
  // accepted row has one-letter tokens, so the 16 byte minimum for tickets does not apply to them.
  const Case cases[] = {
      {R"({"user":{"id":"u-1","name":"n"},"token":"t","refreshToken":"r","more":1})", true,
       "extra fields ignored"},
      {R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false, "empty id"},
      {R"({"user":{"id":7},"token":"t","refreshToken":"r"})", false, "numeric id"},
      {R"({"user":"u-1","token":"t","refreshToken":"r"})", false, "user not an object"},
      {R"({"user":{},"token":"t","refreshToken":"r"})", false, "no id"},
      {R"({"user":{"id":"u-1"},"refreshToken":"r"})", false, "no token"},
      {R"({"user":{"id":"u-1"},"token":"t","refreshToken":null})", false, "null refresh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.reply("/api/sso/client-session", {200, c.body});
    auto session = exchange_ticket_for_session(client, kTicket);
    // Fatal, so neither branch below reads the side of the result that is not there.
    ASSERT_EQ(session.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(session->user_id, "u-1");
      EXPECT_EQ(session->token, "t");
      EXPECT_EQ(session->refresh_token, "r");
    } else {
      EXPECT_EQ(session.error(), NetError::BadReply);
    }
  }
}

TEST_F(NetTest, RefreshNeedsBothTokens) {
  // One token alone is not handed on as a partial result.
  server.reply("/api/auth/refresh", {200, R"({"token":"t"})"});
  auto missing = refresh_tokens(client, kRefresh);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), NetError::BadReply);

  server.reply("/api/auth/refresh", {200, R"({"token":"t2","refreshToken":"r2"})"});
  auto ok = refresh_tokens(client, kRefresh);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->token, "t2");
  EXPECT_EQ(ok->refresh_token, "r2");
}

TEST_F(NetTest, RequestsAsTheServerReceivedThem) {
  server.reply("/api/sso/ticket", {200, ticket_json(std::string(kTicket))});
  server.reply("/api/sso/client-session",
               {200, R"({"user":{"id":"u"},"token":"t","refreshToken":"r"})"});
  server.reply("/api/auth/refresh", {200, R"({"token":"t","refreshToken":"r"})"});
  // The sign-out call returns nothing, so a 500 does not show in the caller. The test only needs
  // the request to have been sent.
  server.reply("/api/auth/logout", {500, "down"});

  ASSERT_TRUE(request_sso_ticket(client, kAccess));
  ASSERT_TRUE(exchange_ticket_for_session(client, kTicket));
  ASSERT_TRUE(refresh_tokens(client, kRefresh));
  logout_everywhere(client, kRefresh);

  // The calls run one after another, so the order of arrival is the order of the calls and got[i]
  // belongs to want[i]. The size is checked first because the loop indexes up to 3.
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 4u);
  struct Expect {
    const char* path;
    std::string body;
  };
  // Bodies are compared as text, not as parsed JSON, so the order of keys and the lack of spaces
  // are fixed too: "everywhere" stands before "refreshToken".
  const Expect want[] = {
      {"/api/sso/ticket", R"({"panel":"lirn-desktop"})"},
      {"/api/sso/client-session", R"({"ticket":")" + std::string(kTicket) + R"("})"},
      {"/api/auth/refresh", R"({"refreshToken":")" + std::string(kRefresh) + R"("})"},
      {"/api/auth/logout",
       R"({"everywhere":true,"refreshToken":")" + std::string(kRefresh) + R"("})"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].path);
    EXPECT_EQ(got[i].method, "POST");
    EXPECT_EQ(got[i].path, want[i].path);
    EXPECT_EQ(got[i].body, want[i].body);
    EXPECT_EQ(got[i].header("User-Agent"), "VebroDesktop-Signin/0.1.0");
    EXPECT_EQ(got[i].header("Content-Type"), "application/json");
    EXPECT_EQ(got[i].header("Accept"), "*/*");
    // Host has to carry the platform's name although the server sits on loopback, and the port
    // too, as it is not the default for HTTPS.
    EXPECT_EQ(got[i].header("Host"),
              std::string(calvory::platform::kAppHost) + ":" + std::to_string(server.port()));
    // Only the ticket request, index 0, sends the access token in a header. The other three carry
    // their secret in the body.
    EXPECT_EQ(got[i].has_header("Authorization"), i == 0);
  }
  EXPECT_EQ(got[0].header("Authorization"), "Bearer " + std::string(kAccess));
}

TEST_F(NetTest, TextsAreSentExactlyAsGiven) {
  server.reply("/api/sso/client-session",
               {200, R"({"user":{"id":"u"},"token":"t","refreshToken":"r"})"});
  ASSERT_TRUE(exchange_ticket_for_session(client, " a\"b\\c é "));
  server.reply("/api/sso/ticket", {200, ticket_json(std::string(kTicket))});
  ASSERT_TRUE(request_sso_ticket(client, " spaced token "));
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].body, "{\"ticket\":\" a\\\"b\\\\c \xC3\xA9 \"}");
  // The first space after Bearer is the separator and the second is the token's own. Trimming
  // would send a different token.
  EXPECT_EQ(got[1].header("Authorization"), "Bearer  spaced token ");
}

TEST_F(NetTest, UnsendableTextsNeverReachTheServer) {
  server.reply("/api/sso/ticket", {200, ticket_json(std::string(kTicket))});
  // A line break would end the Authorization header and turn the rest into a header of its own,
  // and a zero byte would end a C string early. The explicit length 3 keeps that byte in the test
  // value.
  for (const std::string& token :
       {std::string("abc\r\nX-Injected: 1"), std::string("abc\ndef"), std::string("a\0b", 3)}) {
    auto ticket = request_sso_ticket(client, token);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
  }
  // Not UTF-8: no JSON body can carry it.
  auto session = exchange_ticket_for_session(client, "ticket-\xff-0123456789");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), NetError::Unavailable);
  // A good ticket reply was set up, so the empty list shows that the client itself held the texts
  // back.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetTest, RedirectsAreFollowedOverHttpsOnly) {
  // The last field is the redirect's target. A 307 asks for the same method and body again, which
  // the check of the second request's body confirms.
  server.reply("/api/sso/ticket", {307, "", "text/plain", false, "/api/sso/ticket-moved"});
  server.reply("/api/sso/ticket-moved", {200, ticket_json(std::string(kTicket))});
  auto moved = request_sso_ticket(client, kAccess);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, kTicket);
  const auto got = server.requests();
  // One request for the old path and one for the new.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].body, R"({"panel":"lirn-desktop"})");

  // The refresh token would travel in the clear.
  const std::string plain = "http://" + std::string(calvory::platform::kAppHost) + ":" +
                            std::to_string(server.port()) + "/api/auth/refresh-moved";
  server.reply("/api/auth/refresh", {307, "", "text/plain", false, plain});
  auto refused = refresh_tokens(client, kRefresh);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), NetError::Unavailable);
  // Only the redirecting request was added to the earlier two. The step to plain http was not
  // taken.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(NetTest, UntrustedCertificateIsUnavailable) {
  auto options = server.client_options();
  options.ca_file.clear();  // the system's store does not know the test CA
  HttpClient system_store(options);
  server.reply("/api/sso/ticket", {200, ticket_json(std::string(kTicket))});
  auto ticket = request_sso_ticket(system_store, kAccess);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // The certificate is checked during the TLS handshake, so the connection ends before the request
  // with its token is sent.
  EXPECT_TRUE(server.requests().empty());
}

// A CA file that the client's index refuses is loaded whole; one that cannot be read fails
// the connection before anything is sent.
TEST_F(NetTest, CaFileOfAnyFormOrNoneAtAll) {
  signin_test::TempDir dir;
  const auto trusted_form = dir.path() / "trusted.pem";
  // With -trustout openssl writes a PEM block labelled TRUSTED CERTIFICATE instead of the plain
  // CERTIFICATE label. It is the same CA in another wrapping.
  signin_test::write_file(trusted_form,
                          signin_test::run_command({"openssl", "x509", "-trustout"},
                                                   signin_test::read_file(server.ca_file()))
                              .out);
  server.reply("/api/sso/ticket", {200, ticket_json(std::string(kTicket))});

  auto options = server.client_options();
  options.ca_file = trusted_form.string();
  HttpClient whole(options);
  EXPECT_TRUE(request_sso_ticket(whole, kAccess));

  options.ca_file = (dir.path() / "missing.pem").string();
  HttpClient none(options);
  auto ticket = request_sso_ticket(none, kAccess);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // The single request is the one made with the converted file. The client with the missing file
  // sent nothing.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NetTest, SilentServerTimesOut) {
  auto options = server.client_options();
  options.timeout = std::chrono::milliseconds(700);
  HttpClient impatient(options);
  // The server takes the request but sends no reply, so only the client's own 700 ms limit can end
  // the call.
  server.reply("/api/auth/refresh", {200, "", "application/json", /*hang=*/true});
  const auto start = std::chrono::steady_clock::now();
  auto tokens = refresh_tokens(impatient, kRefresh);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error(), NetError::Unavailable);
  // The lower bound shows that the time-out ended the call and not an early error. It sits a
  // little under 700 ms to allow for timer inaccuracy.
  EXPECT_GE(took, std::chrono::milliseconds(600));
  EXPECT_LT(took, std::chrono::seconds(3));
}

// Once a 2xx head has arrived, a body that does not come whole is a bad reply, not an
// unreachable platform.
TEST_F(NetTest, BodyThatDoesNotArriveIsBadReply) {
  auto options = server.client_options();
  options.timeout = std::chrono::milliseconds(700);
  HttpClient impatient(options);
  const std::string ticket = ticket_json(std::string(kTicket));
  Reply stalled{200, ticket};
  stalled.stall_body = true;
  Reply truncated{200, ticket};
  truncated.truncate = true;
  Reply refused{403, ticket};
  refused.stall_body = true;
  // The stalled body runs into the 700 ms limit and the truncated one ends early, yet both give
  // BadReply because the 200 was already there. With 403 the status alone decides, so the missing
  // body makes no difference.
  const std::pair<Reply, NetError> cases[] = {
      {stalled, NetError::BadReply}, {truncated, NetError::BadReply}, {refused, NetError::Refused}};
  for (const auto& [reply, error] : cases) {
    server.reply("/api/sso/ticket", reply);
    auto got = request_sso_ticket(impatient, kAccess);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), error);
  }
}

// The sign-out's reply is dropped unread: a platform that sends the head and then holds the
// body back must not keep the caller (and the lock it holds) until the time-out, also when the
// head came after a redirect.
TEST_F(NetTest, LogoutStopsAtTheFinalHead) {
  auto options = server.client_options();
  options.timeout = std::chrono::milliseconds(3000);
  HttpClient client_with_time_out(options);
  Reply stalled{200, "{}"};
  stalled.stall_body = true;
  server.reply("/api/auth/logout-moved", stalled);
  // The number is how many requests the case adds: one for the direct reply, two when the 307
  // leads on to the stalled path.
  const std::pair<Reply, std::size_t> cases[] = {
      {stalled, 1}, {{307, "", "text/plain", false, "/api/auth/logout-moved"}, 2}};
  std::size_t sent = 0;
  for (const auto& [reply, requests] : cases) {
    SCOPED_TRACE(reply.status);
    server.reply("/api/auth/logout", reply);
    const auto start = std::chrono::steady_clock::now();
    logout_everywhere(client_with_time_out, kRefresh);
    // Half of the 3000 ms time-out, so a call that waited for the body could not pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // The server's list keeps growing over the cases, so the expected size goes from 1 to 3.
    sent += requests;
    const auto got = server.requests();
    ASSERT_EQ(got.size(), sent);
    // In the second case the last entry is the redirected request, which must carry the same body
    // as the first.
    EXPECT_EQ(got.back().body,
              R"({"everywhere":true,"refreshToken":")" + std::string(kRefresh) + R"("})");
  }
  // The same client still serves a request whose reply is read.
  server.reply("/api/auth/refresh", {200, R"({"token":"t","refreshToken":"r"})"});
  // Breaking off at the head must not leave the client in a state that cuts later replies short as
  // well.
  EXPECT_TRUE(refresh_tokens(client_with_time_out, kRefresh));
}

// A listener that never accepts: the TLS handshake never starts, so the 4 s connect
// time-out of the production settings ends the request.
TEST(NetConnectTimeout, HostThatNeverAnswersTakesFourSeconds) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the zeroed address is 0, so the kernel picks a free one. getsockname then tells
  // which.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes TCP connections for a listening socket even if accept is never called.
  // The connect itself therefore succeeds and the client is left waiting for the server's side of
  // the TLS handshake.
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);

  const std::string host(calvory::platform::kAppHost);
  ClientOptions options;  // production time-outs
  options.origin = "https://" + host + ":" + std::to_string(port);
  // Maps the platform's name and this port to loopback, so the origin can keep the real host name
  // without a DNS lookup.
  options.resolve = {host + ":" + std::to_string(port) + ":127.0.0.1"};
  HttpClient client(options);
  const auto start = std::chrono::steady_clock::now();
  auto ticket = request_sso_ticket(client, kAccess);
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  // The socket is closed before this check, so leaving the test here does not leak the descriptor.
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // The bounds enclose the 4 s limit, with 0.1 s below for timing and 2 s above for a slow
  // machine.
  EXPECT_GE(took, std::chrono::milliseconds(3900));
  EXPECT_LT(took, std::chrono::milliseconds(6000));
}

TEST(NetSettings, ProductionOrigin) {
  EXPECT_EQ(platform_origin(), "https://" + std::string(calvory::platform::kAppHost));
  // A client made without options must point at the production origin, and the next check shows
  // that it needs no further setup to count as configured.
  EXPECT_EQ(HttpClient().origin(), platform_origin());
  EXPECT_TRUE(HttpClient().configured());
}

}  // namespace
