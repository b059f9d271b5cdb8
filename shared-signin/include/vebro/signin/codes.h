#pragma once
// The vocabulary every sign-in operation shares: result codes with their texts, the switch,
// the log line.
#include <cstdint>
#include <string_view>

namespace vebro::signin {

// Failure of a platform request; the values are fixed (one byte on the wire of peers' logs).
enum class NetError : std::uint8_t { Refused = 0, Unavailable = 1, BadReply = 2 };

enum class SigninErrorKind { Busy, Refused, NoVault, Text };

// Error of the blocking jobs and of sign_out_everywhere. `text` is the fixed code text of a
// `Text` error ("bad-token", "bad-ticket", "unavailable", "bad-reply") and empty otherwise.
struct SigninError {
  SigninErrorKind kind = SigninErrorKind::Busy;
  std::string_view text;

  static SigninError busy() { return {SigninErrorKind::Busy, {}}; }
  static SigninError refused() { return {SigninErrorKind::Refused, {}}; }
  static SigninError no_vault() { return {SigninErrorKind::NoVault, {}}; }
  static SigninError bad_token() { return {SigninErrorKind::Text, "bad-token"}; }
  static SigninError bad_ticket() { return {SigninErrorKind::Text, "bad-ticket"}; }
  static SigninError unavailable() { return {SigninErrorKind::Text, "unavailable"}; }
  static SigninError bad_reply() { return {SigninErrorKind::Text, "bad-reply"}; }

  friend bool operator==(const SigninError&, const SigninError&) = default;
};

// Why the start-up sign-in fell back to the page's own sign-in (logged only).
enum class StartReason { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view code_text(const SigninError& error);
std::string_view code_text(StartReason reason);
std::string_view code_text(NetError error);

// The one table from request failures to job errors.
SigninError signin_error_from(NetError error);

// False exactly when VEBRO_SHARED_SIGNIN, trimmed of Unicode white space, is "0". Read afresh
// at every call.
bool shared_signin_enabled();
// The same rule on a given value (nullptr: unset).
bool shared_signin_enabled_for(const char* value);

// One line "[vebro-signin] {text}\n" on standard error, in one write. Fixed phrases and code
// texts only: never a token, ticket, user id or record content.
void signin_log(std::string_view text);

}  // namespace vebro::signin
