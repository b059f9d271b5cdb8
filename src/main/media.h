#pragma once
// WebRTC, media streams and the permission answers of the window `main`'s webview.
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace calvory {

void enable_media_and_webrtc(WebKitWebView* webview);

// Answers the webview's permission requests itself: geolocation and user media are allowed
// while the page is on `host`, everything else is denied.
void connect_permission_request(WebKitWebView* webview, std::optional<std::string> host);

// The page at `page_url` counts as the start host.
bool page_on_permission_host(const char* page_url, const std::optional<std::string>& host);

}  // namespace calvory
