// A bare GTK 3 + WebKitGTK program with the framework's transport and nothing else: a
// script message handler with reply that answers every call with null.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "bench_page.h"
#include "support/glib_ptr.h"

namespace {

// Times script-message round trips from the host side. main puts send, finish and the shared loop
// into a user script and loads a tiny page; after the load event each call reaches on_message,
// which stores its arrival in g_clock and replies, and the reply releases the page's next call.
// The message with a done property prints the figures and ends the process.
bench::Clock g_clock;

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  // Read before the property lookups, so the stamp marks the arrival and not the end of the
  // unpacking.
  const std::int64_t now = g_get_monotonic_time();
  auto done = support::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "done"));
  if (done && !jsc_value_is_undefined(done.get())) {
    std::printf("%s\n", g_clock.figures().c_str());
    std::fflush(stdout);
    std::_Exit(0);
  }
  // The command name is all the bare program reads.
  auto cmd = support::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "cmd"));
  support::GUnique<char> name(jsc_value_to_string(cmd.get()));
  g_clock.arrived(name.get(), now);
  auto value = support::GRef<JSCValue>::adopt(jsc_value_new_null(jsc_value_get_context(message)));
  // The page awaits this reply; without it the loop would stop at the current call.
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  auto ucm = support::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The signal detail, the name registered below and the messageHandlers property used in the
  // script must be the same word.
  g_signal_connect(ucm.get(), "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), "bench",
                                                                         nullptr);
  const std::string script =
      "var send = function (cmd, args) { return window.webkit.messageHandlers.bench.postMessage("
      "{ cmd: cmd, args: args, key: 'k' }); };\n"
      "var finish = function (r) { window.webkit.messageHandlers.bench.postMessage({ done: r }); "
      "};\n" +
      std::string(bench::kBenchLoop);
  // Injected at document start, so the load listener is in place before the event fires.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm.get(), user_script);
  webkit_user_script_unref(user_script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* webview =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm.get(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), webview);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(webview), "<p>bench</p>", "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  // A finished run leaves through _Exit, so coming back from gtk_main counts as failure.
  return 1;
}
