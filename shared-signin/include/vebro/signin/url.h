#pragma once
// The ticket hand-off address: the platform's session page signs the webview in and then
// shows `next`.
#include <string>
#include <string_view>

namespace vebro::signin {

// Path, query and fragment of an address ("/" when it has none).
std::string next_path_of(std::string_view address);
// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex).
std::string percent_encode_component(std::string_view text);
// platform_origin + "/api/sso/session?ticket=" + ticket + "&next=" + next, both encoded.
std::string session_handoff_url(std::string_view ticket, std::string_view next);

}  // namespace vebro::signin
