#pragma once
// A bare WebKit webview for evaluating scripts in tests; GTK must be initialised.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace calvory::test {

// Spins the default main context until `done` holds or `timeout_ms` passes.
template <class Done>
bool spin_until(Done done, int timeout_ms = 10000) {
  const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(1000);
  }
  return true;
}

// The result of `body` run as an async function in `webview` (awaited when it returns a
// promise), as JSON text; the exception's message, prefixed "error: ", when it throws.
// `script`, when given, is the function's argument `script`.
inline std::string call_async(WebKitWebView* webview, std::string_view body,
                              const char* script = nullptr) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  GVariant* arguments = nullptr;
  if (script) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "script", "s", script);
    arguments = g_variant_dict_end(&dict);
  }
  webkit_web_view_call_async_javascript_function(
      webview, body.data(), static_cast<gssize>(body.size()), arguments, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, &error);
        if (!value) {
          out->text = std::string("error: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          out->text = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  if (!spin_until([&] { return result.done; })) return "error: timed out";
  return result.text;
}

}  // namespace calvory::test
