/*
 * Serves the application's packaged assets to webviews under the local scheme, and decides whether
 * a page address counts as local or remote. register_local_scheme ties the scheme to the default
 * web context; from then on WebKit hands requests for it to on_local_request, which looks the path
 * up in the app's assets and answers with a stream or a not-found error. local_url builds
 * addresses that this handler can resolve, and origin_of takes the same scheme and host as local,
 * so the three must agree on both.
 */
#include <algorithm>
#include <cstring>

#include "gtk/internal.h"
#include "weburl/url.h"

namespace fw {

namespace {

const char* mime_of(std::string_view key) {
  // Matching is by exact, case-sensitive suffix: /a.mjs is a script, while /LOGO.PNG falls through
  // to the octet-stream default.
  static const std::pair<std::string_view, const char*> kTypes[] = {
      {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},          {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},    {".wasm", "application/wasm"}, {".txt", "text/plain"},
      {".woff", "font/woff"},      {".woff2", "font/woff2"},
  };
  for (const auto& [ext, type] : kTypes)
    if (key.ends_with(ext)) return type;
  return "application/octet-stream";
}

void finish_not_found(WebKitURISchemeRequest* request, const std::string& what) {
  support::GUnique<GError> error(
      g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", what.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_local_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<AppCore*>(data);
  const auto url = weburl::Url::parse(webkit_uri_scheme_request_get_uri(request));
  if (!url || url->hostname() != "localhost") {
    finish_not_found(request, "unknown host");
    return;
  }
  // Assets are looked up by decoded path: /my%20page.html becomes the key "/my page.html".
  support::GUnique<char> decoded(g_uri_unescape_string(url->pathname().c_str(), nullptr));
  std::string key = decoded ? decoded.get() : "";
  if (key.empty() || key == "/") key = "/index.html";
  auto bytes = app->context.assets ? app->context.assets->get(key) : std::nullopt;
  if (!bytes) {
    finish_not_found(request, key);
    return;
  }
  // Packaged text is UTF-8, but a custom scheme cannot declare a charset, and WebKit
  // would read an undeclared page as windows-1252: a byte order mark settles it.
  static constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
  const std::string_view type = mime_of(key);
  const bool text =
      type.starts_with("text/") || type == "application/json" || type == "image/svg+xml";
  if (text && !(bytes->size() >= 3 && std::equal(kBom, kBom + 3, bytes->begin())))
    bytes->insert(bytes->begin(), kBom, kBom + 3);
  // g_bytes_new copies, so the stream does not depend on `bytes`. The length is read after the
  // mark went in: a 5-byte script without one is sent as 8 bytes.
  support::GUnique<GBytes> body(g_bytes_new(bytes->data(), bytes->size()));
  auto stream =
      support::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = support::GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
  webkit_uri_scheme_response_set_content_type(response.get(), mime_of(key));
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::string local_url(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kLocalOrigin) + "/" + std::string(path);
}

void register_local_scheme(AppCore& app) {
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kLocalScheme);
  // `app` is passed as a bare pointer with no destroy callback, so it must outlive the context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_local_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

CallOrigin origin_of(const AppCore& app, const char* uri) {
  if (!uri) return CallOrigin::make_remote("");
  const auto url = weburl::Url::parse(uri);
  if (url && url->scheme() == kLocalScheme && url->hostname() == "localhost")
    return CallOrigin::make_local();
  if (url && app.context.config.dev_url) {
    // The development server serves the application's own pages.
    const auto dev = weburl::Url::parse(*app.context.config.dev_url);
    // The path plays no part, but the port does: with port 3000 configured, a page from port 3001
    // on the same host is remote.
    if (dev && dev->scheme() == url->scheme() && dev->hostname() == url->hostname() &&
        dev->port() == url->port())
      return CallOrigin::make_local();
  }
  return CallOrigin::make_remote(uri);
}

}  // namespace fw
