/*
 * Turns sign-in, start and network error values into short code strings, maps network failures
 * onto sign-in errors, reads the environment switch and writes log lines to standard error. The
 * enum switches have no default branch, so a value outside the enumerators reaches the return
 * after the switch.
 */
#include "vebro/signin/codes.h"

#include <cstdlib>
#include <string>

#include "support/unique_fd.h"
#include "text.h"

namespace vebro::signin {

// The kinds have fixed words except Text, which carries its own code in error.text.
std::string_view code_text(const SigninError& error) {
  switch (error.kind) {
    case SigninErrorKind::Busy:
      return "busy";
    case SigninErrorKind::Refused:
      return "refused";
    case SigninErrorKind::NoVault:
      return "no-vault";
    case SigninErrorKind::Text:
      return error.text;
  }
  return {};
}

std::string_view code_text(StartReason reason) {
  switch (reason) {
    case StartReason::NoRecord:
      return "no-record";
    case StartReason::Refused:
      return "refused";
    case StartReason::Offline:
      return "offline";
    case StartReason::Busy:
      return "busy";
    case StartReason::NoVault:
      return "no-vault";
  }
  return {};
}

std::string_view code_text(NetError error) {
  switch (error) {
    case NetError::Refused:
      return "refused";
    case NetError::Unavailable:
      return "unavailable";
    case NetError::BadReply:
      return "bad-reply";
  }
  return {};
}

SigninError signin_error_from(NetError error) {
  switch (error) {
    case NetError::Refused:
      return SigninError::refused();
    case NetError::Unavailable:
      return SigninError::unavailable();
    case NetError::BadReply:
      return SigninError::bad_reply();
  }
  return SigninError::unavailable();
}

// Only a trimmed "0" turns the feature off: " 0 " disables it, while an unset, empty, "00",
// "false" or non-UTF-8 value leaves it on.
bool shared_signin_enabled_for(const char* value) {
  if (value == nullptr) return true;
  std::string_view text(value);
  if (!detail::is_valid_utf8(text)) return true;
  return detail::trim_unicode_space(text) != "0";
}

bool shared_signin_enabled() {
  return shared_signin_enabled_for(std::getenv("VEBRO_SHARED_SIGNIN"));
}

void signin_log(std::string_view text) {
  std::string line;
  // The 16 extra bytes are the 15-byte prefix plus the newline.
  line.reserve(text.size() + 16);
  line.append("[vebro-signin] ").append(text).append("\n");
  // Nothing sensible is left to do when standard error is gone.
  (void)support::write_all(2, line);
}

}  // namespace vebro::signin
