#include "main/media.h"

#include <webkit2/webkit2.h>

#include "framework/app.h"
#include "weburl/url.h"

namespace calvory {

namespace {

gboolean answer_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request,
                                   gpointer user_data) {
  const auto* host_text = static_cast<const char*>(user_data);
  std::optional<std::string> host;
  if (host_text) host = host_text;
  const bool on_host = page_on_permission_host(fw::shown_document_uri(webview), host);
  const GType type = G_OBJECT_TYPE(request);
  if (on_host && (g_type_is_a(type, webkit_geolocation_permission_request_get_type()) ||
                  g_type_is_a(type, webkit_user_media_permission_request_get_type())))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void free_host(gpointer data, GClosure*) {
  g_free(data);
}

}  // namespace

bool page_on_permission_host(const char* page_url, const std::optional<std::string>& host) {
  if (!page_url || !host) return false;
  const auto parsed = weburl::Url::parse(page_url);
  return parsed && parsed->has_host() && parsed->hostname() == *host;
}

void enable_media_and_webrtc(WebKitWebView* webview) {
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

void connect_permission_request(WebKitWebView* webview, std::optional<std::string> host) {
  // The connection owns its copy of the host; the destroy notification frees it.
  gpointer data = host ? g_strdup(host->c_str()) : nullptr;
  g_signal_connect_data(webview, "permission-request", G_CALLBACK(answer_permission_request), data,
                        free_host, static_cast<GConnectFlags>(0));
}

}  // namespace calvory
