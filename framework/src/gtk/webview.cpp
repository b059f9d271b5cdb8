/*
 * Builds the windows with their webviews, and carries calls from the page to the command
 * dispatcher and the answers back. create_window claims the label, injects the scripts, connects
 * the signals and starts the first load. A page message then enters at on_script_message, is
 * turned into an Invocation and dispatched, and its resolver ends in send_reply on the main
 * thread. The signal handlers share a bare WindowCore pointer, kept good by the registry's
 * reference until on_destroy disconnects the webview's handlers and unregisters the window. The
 * load and address handlers keep document_uri current, by which each call's origin is judged.
 */
#include <algorithm>
#include <cmath>

#include "gtk/internal.h"
#include "weburl/url.h"

namespace fw {

namespace {

// WebKit's reply handle is a boxed type with its own reference count.
class ReplyRef {
 public:
  // Takes a reference of its own, so the handle stays usable after the signal handler that lent it
  // has returned. Each copy adds one and each destructor drops one.
  explicit ReplyRef(WebKitScriptMessageReply* r) : r_(webkit_script_message_reply_ref(r)) {}
  ReplyRef(const ReplyRef& o) : r_(webkit_script_message_reply_ref(o.r_)) {}
  // A memberwise assignment would copy the pointer without adjusting either count.
  ReplyRef& operator=(const ReplyRef&) = delete;
  ~ReplyRef() { webkit_script_message_reply_unref(r_); }
  WebKitScriptMessageReply* get() const { return r_; }

 private:
  WebKitScriptMessageReply* r_;
};

// WebKit's reply and JS context are main-thread objects: whichever thread lets go of the
// last handle, they are released on the main thread.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c, std::string cmd)
      : reply(r), context(c), command(std::move(cmd)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ReplyRef reply;
  support::GRef<JSCContext> context;
  std::string command;
  // Set by send_reply, so that the destructor does not send a second answer.
  bool answered = false;
  bool dropped = false;  // a message without the key: no answer at all

  // A handler that took the call but let its resolver go would leave the page waiting
  // for ever: it gets an error instead.
  ~PendingReply() {
    if (answered || dropped || !is_main_thread()) return;
    const std::string text = "Command " + command + " ended without an answer";
    webkit_script_message_reply_return_error_message(reply.get(), text.c_str());
  }
};

std::shared_ptr<PendingReply> main_thread_owned(std::unique_ptr<PendingReply> value,
                                                std::weak_ptr<AppCore> app) {
  // The deleter holds the core weakly, so a call still waiting for its answer does not keep the
  // application alive.
  return std::shared_ptr<PendingReply>(value.release(), [app](PendingReply* p) {
    std::unique_ptr<PendingReply> owned(p);
    // Returning here destroys `owned` on the spot, which also sends the "ended without an answer"
    // error if it is due.
    if (is_main_thread()) return;
    if (auto core = app.lock()) {
      // The posted function empties the box itself, so the PendingReply dies on the main thread
      // even if this thread is still holding its own reference to the box when the function runs.
      auto box = std::make_shared<std::unique_ptr<PendingReply>>(std::move(owned));
      (void)core->queue.post([box] { box->reset(); });
    }
  });
}

// Gives nullopt both for a missing property and for one that is not a string: nothing is
// converted, so a `cmd` of 5 counts as absent.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  auto value = support::GRef<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  support::GUnique<char> text(jsc_value_to_string(value.get()));
  return std::string(text ? text.get() : "");
}

// Scalars are made directly: going through the JSON parser costs more than the round trip.
support::GRef<JSCValue> js_value(JSCContext* context, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return support::GRef<JSCValue>::adopt(jsc_value_new_null(context));
    case Json::value_t::boolean:
      return support::GRef<JSCValue>::adopt(jsc_value_new_boolean(context, value.get<bool>()));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // A JavaScript number is a double, so integers beyond 2^53 are rounded: 9007199254740993
      // reaches the page as 9007199254740992.
      return support::GRef<JSCValue>::adopt(jsc_value_new_number(context, value.get<double>()));
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // Passed with its length, so a zero byte inside the text does not cut it short.
      support::GUnique<GBytes> bytes(g_bytes_new(text.data(), text.size()));
      return support::GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
    }
    default: {
      // Invalid UTF-8 is replaced instead of making dump throw.
      const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return support::GRef<JSCValue>::adopt(jsc_value_new_from_json(context, text.c_str()));
    }
  }
}

// A value resolves the page's promise; an error text rejects it (the page API turns
// WebKit's error back into the plain text).
struct StrvDeleter {
  void operator()(char** v) const { g_strfreev(v); }
};
using StrvPtr = std::unique_ptr<char*, StrvDeleter>;

// Falls back to null whenever there is no JSON text or it does not parse; the `false` makes the
// parser return a discarded value instead of throwing.
Json json_via_text(JSCValue* value) {
  support::GUnique<char> text(jsc_value_to_json(value, 0));
  if (!text) return nullptr;
  Json parsed = Json::parse(text.get(), nullptr, false);
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

// A number as the JSON text of JSON.stringify would read back.
Json json_number(double d) {
  // NaN and the infinities become null, as in JSON.stringify.
  if (!std::isfinite(d)) return nullptr;
  // Whole numbers become JSON integers, so 3.0 reads as 3 and -0.0 as 0. From 1e21 on JavaScript
  // writes an exponent, and the value stays a double.
  if (d == std::floor(d) && std::fabs(d) < 1e21) {
    // The bounds are 2^64 here and -2^63 below. A cast from outside the target's range is
    // undefined, so a whole number such as 1e20 fits neither and is returned as a double.
    if (d >= 0 && d < 18446744073709551616.0) return static_cast<std::uint64_t>(d);
    if (d < 0 && d >= -9223372036854775808.0) return static_cast<std::int64_t>(d);
  }
  return d;
}

// The arguments object, read member by member: big strings skip a JSON round of escaping
// and parsing. Nested values keep the exact JSON semantics of the page's serialisation.
Json read_args(JSCValue* args) {
  // An array is an object to JSC as well, so it needs its own test; arrays and scalars take the
  // plain JSON route.
  if (!jsc_value_is_object(args) || jsc_value_is_array(args)) return json_via_text(args);
  Json out = Json::object();
  // The list is null when the object has no enumerable properties, hence the test of `name` itself
  // in the loop.
  StrvPtr names(jsc_value_object_enumerate_properties(args));
  for (char** name = names.get(); name && *name; ++name) {
    auto member = support::GRef<JSCValue>::adopt(jsc_value_object_get_property(args, *name));
    JSCValue* v = member.get();
    if (jsc_value_is_string(v)) {
      support::GUnique<GBytes> bytes(jsc_value_to_string_as_bytes(v));
      gsize n = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &n));
      out[*name] = std::string(data ? data : "", n);
    } else if (jsc_value_is_number(v)) {
      out[*name] = json_number(jsc_value_to_double(v));
    } else if (jsc_value_is_boolean(v)) {
      out[*name] = bool(jsc_value_to_boolean(v));
    } else if (jsc_value_is_null(v)) {
      out[*name] = nullptr;
    } else if (jsc_value_is_undefined(v) || jsc_value_is_function(v)) {
      // Left out, as JSON.stringify does.
    } else {
      // Nested objects and arrays. One that cannot be serialised is left out, and the other
      // arguments still arrive.
      support::GUnique<char> text(jsc_value_to_json(v, 0));
      if (!text) continue;
      Json parsed = Json::parse(text.get(), nullptr, false);
      if (!parsed.is_discarded()) out[*name] = std::move(parsed);
    }
  }
  return out;
}

void send_reply(PendingReply& pending, bool ok, const Json& value) {
  pending.answered = true;
  const ReplyRef& reply = pending.reply;
  JSCContext* context = pending.context.get();
  if (!ok) {
    // A string goes out bare, without JSON quotes; another value goes as its JSON text, for
    // example {"code":2}.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    webkit_script_message_reply_return_error_message(reply.get(), text.c_str());
    return;
  }
  auto js = js_value(context, value);
  if (js) {
    webkit_script_message_reply_return_value(reply.get(), js.get());
  } else {
    webkit_script_message_reply_return_error_message(reply.get(), "unserialisable reply");
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* raw = static_cast<WindowCore*>(data);
  auto app = raw->app.lock();
  if (!app || !raw->webview) return TRUE;
  auto window = raw->shared_from_this();

  std::string key, command;
  Invocation inv;
  if (jsc_value_is_object(message)) {
    // A missing key or command is passed on as an empty string; whether the call is accepted is
    // left to the dispatcher's return value below.
    key = string_property(message, "key").value_or("");
    command = string_property(message, "cmd").value_or("");
    auto args = support::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
    // `args` wins over `raw`, which is read only when `args` is absent or undefined. A raw payload
    // is base64 and ends up as JSON binary: "AQID" gives the bytes 1, 2, 3.
    if (args && !jsc_value_is_undefined(args.get())) {
      // Null arguments read as an empty object.
      if (!jsc_value_is_null(args.get())) inv.args = read_args(args.get());
    } else if (auto raw_payload = string_property(message, "raw")) {
      inv.raw_payload = true;
      gsize n = 0;
      support::GUnique<char> bytes(
          reinterpret_cast<char*>(g_base64_decode(raw_payload->c_str(), &n)));
      inv.args = Json::binary(std::vector<std::uint8_t>(bytes.get(), bytes.get() + n));
    }
  }
  inv.command = command;
  inv.window = Window(window);
  inv.app = App(app);

  std::weak_ptr<AppCore> weak_app = app;
  auto pending = main_thread_owned(
      std::make_unique<PendingReply>(reply, jsc_value_get_context(message), command), weak_app);
  // May be called from any thread. The closure shares ownership of `pending`, so dropping the
  // resolver unused is what leads to the destructor's error. Off the main thread the answer is
  // queued, and if the core is gone nothing is sent.
  inv.resolver = Resolver([pending, weak_app](bool ok, Json value) {
    if (is_main_thread()) {
      send_reply(*pending, ok, value);
      return;
    }
    auto app = weak_app.lock();
    if (!app) return;
    (void)app->queue.post(
        [pending, ok, value = std::move(value)] { send_reply(*pending, ok, value); });
  });

  const CallOrigin origin = origin_of(*app, raw->document_uri.c_str());
  const std::string label = raw->label;
  // The local `pending` still holds a reference here, so the flag is set before the destructor can
  // run, even if the dispatcher has already let go of the resolver.
  if (!app->dispatcher.dispatch(key, std::move(inv), label, label, origin)) pending->dropped = true;
  return TRUE;
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer data) {
  // The earlier load stages still belong to the old document, which can go on making calls until
  // the commit.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(webview);
  static_cast<WindowCore*>(data)->document_uri = uri ? uri : "";
}

bool same_scheme_host_port(const std::string& a, const char* b) {
  const auto x = weburl::Url::parse(a);
  const auto y = weburl::Url::parse(b);
  return x && y && x->scheme() == y->scheme() && x->has_host() && y->has_host() &&
         x->hostname() == y->hostname() && x->port() == y->port();
}

// history.pushState and fragments move the address without a load; so does the start of
// a load, which may be for another origin and is left to its commit.
void on_uri_changed(WebKitWebView* webview, GParamSpec*, gpointer data) {
  auto* w = static_cast<WindowCore*>(data);
  const char* uri = webkit_web_view_get_uri(webview);
  if (uri && same_scheme_host_port(w->document_uri, uri)) w->document_uri = uri;
}

// This handler and the ones below return FALSE so that GTK's own handling still runs.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowCore*>(data)->emit_window_event({WindowEvent::Kind::Focused, true});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowCore*>(data)->emit_window_event({WindowEvent::Kind::Focused, false});
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* w = static_cast<WindowCore*>(data);
  on_configured(*w, e->width, e->height);
  // Configure events come for moves and resizes alike, so each is reported only on a real change,
  // the resize first. The stored values start at 0: a first event of 800 by 600 at 0,0 gives
  // Resized but no Moved. They are updated before emitting, so a listener that triggers another
  // configure does not get the same change twice.
  if (e->width != w->last_w || e->height != w->last_h) {
    w->last_w = e->width;
    w->last_h = e->height;
    w->emit_window_event({WindowEvent::Kind::Resized, false});
  }
  if (e->x != w->last_x || e->y != w->last_y) {
    w->last_x = e->x;
    w->last_y = e->y;
    w->emit_window_event({WindowEvent::Kind::Moved, false});
  }
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  static_cast<WindowCore*>(data)->state = e->new_window_state;
  return FALSE;
}

// Listeners are told but cannot prevent the closing: on FALSE, GTK goes on to destroy the window,
// which leads to on_destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowCore*>(data)->emit_window_event({WindowEvent::Kind::CloseRequested, false});
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* raw = static_cast<WindowCore*>(data);
  // Keeps the core alive to the end of this function, as unregistering may drop the last other
  // reference.
  auto window = raw->shared_from_this();
  window->alive = false;
  if (window->webview) {
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(window->webview);
    // These objects may live on through references held elsewhere, and their handlers carry the
    // bare pointer.
    g_signal_handlers_disconnect_by_data(ucm, raw);
    g_signal_handlers_disconnect_by_data(window->webview, raw);
  }
  // A pending timeout would otherwise fire for a destroyed window. Zero means none is set and is
  // not a valid source id.
  if (window->center_timeout) g_source_remove(window->center_timeout);
  window->center_timeout = 0;
  window->webview = nullptr;
  window->window = nullptr;
  // Sent after the pointers are cleared, so listeners find the window already gone. Clearing the
  // list afterwards frees whatever the callbacks captured, including handles that lead back to
  // this core.
  window->emit_window_event({WindowEvent::Kind::Destroyed, false});
  window->listeners.clear();
  auto app = window->app.lock();
  if (!app) return;
  app->events.remove_webview(window->label);
  // Unregistering comes first in the condition, so it happens even when there is no loop to quit.
  // Closing the last window ends the loop.
  if (app->unregister_window(window->label) && app->loop) g_main_loop_quit(app->loop);
}

// Files dropped on the window become a page event instead of a navigation to the file.
void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                  GtkSelectionData* data, guint, guint time, gpointer user) {
  // Null when the drop carries no URIs, such as plain text; WebKit then handles it.
  StrvPtr uris(gtk_selection_data_get_uris(data));
  if (!uris) return;
  Json paths = Json::array();
  bool all_files = true;
  for (gchar** u = uris.get(); *u; ++u) {
    support::GUnique<char> path(g_filename_from_uri(*u, nullptr, nullptr));
    if (!path)
      all_files = false;
    else
      paths.push_back(path.get());
  }
  // All or nothing: one URI that is not a local file leaves the whole drop to WebKit.
  if (!all_files || paths.empty()) return;
  // Stopping the signal keeps WebKit's handler from seeing the drop, so the drag has to be
  // finished here. The FALSE tells the source not to delete its data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gtk_drag_finish(context, TRUE, FALSE, time);
  auto* w = static_cast<WindowCore*>(user);
  if (auto app = w->app.lock()) {
    // GTK reports logical pixels and the page event carries physical ones: x = 100 at scale 2 is
    // sent as 200.
    const int scale = gtk_widget_get_scale_factor(widget);
    app->emit_event("fw://drag-drop",
                    {{"paths", paths}, {"position", {{"x", x * scale}, {"y", y * scale}}}},
                    w->label);
  }
}

// Runs in the top frame only, before the page's own scripts; frames inside the page do not get it.
// The manager takes its own reference, so ours is dropped.
void add_script(WebKitUserContentManager* ucm, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

}  // namespace

void WindowCore::emit_window_event(const WindowEvent& event) {
  // A listener may add listeners; they take part from the next event on.
  const auto current = listeners;
  for (const auto& fn : current) fn(event);
}

// Falls back to WebKit's address before the first commit, or for a webview without a core. The
// pointer is borrowed: copy it if it must survive a navigation.
const char* shown_document_uri(WebKitWebView* webview) {
  const auto* w =
      static_cast<const WindowCore*>(g_object_get_data(G_OBJECT(webview), kWindowCoreKey));
  if (w && !w->document_uri.empty()) return w->document_uri.c_str();
  return webkit_web_view_get_uri(webview);
}

std::string gone_text(std::string_view label) {
  return "window `" + std::string(label) + "` no longer exists";
}

Status validate_label(std::string_view label) {
  // Needs its own test, since all_of is true for an empty range.
  if (label.empty()) return support::fail("a window label must not be empty");
  if (!std::all_of(label.begin(), label.end(), core::is_label_char)) {
    return support::fail(
        "window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`");
  }
  return {};
}

// Registering comes before any GTK object is made, so a taken label fails with nothing to undo.
Expected<Window> create_window(AppCore& app, WindowAttributes attrs) {
  auto core = std::make_shared<WindowCore>();
  core->label = attrs.label;
  core->app = app.weak_from_this();
  if (!app.register_window(core))
    return support::fail("a window with label `" + attrs.label + "` already exists");

  auto ucm = support::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The signal's detail after `::` must equal kMessageHandler. It is connected before the handler
  // is registered, so no message can arrive unheard.
  g_signal_connect(ucm.get(), "script-message-with-reply-received::fw",
                   G_CALLBACK(on_script_message), core.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), kMessageHandler,
                                                                         nullptr);
  // Scripts run in the order they are added: the page API comes first so that the global and init
  // scripts can use it.
  add_script(ucm.get(), app.page_api);
  if (app.context.global_page_api_scripts) {
    for (std::string_view s : *app.context.global_page_api_scripts) {
      // Our own page API is already in, with its key.
      if (s == page_api_script()) continue;
      add_script(ucm.get(), std::string(s));
    }
  }
  for (const auto& s : attrs.init_scripts) add_script(ucm.get(), s);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The content manager can only be given at construction. The context is the default one, on
  // which register_local_scheme installed the local scheme.
  GtkWidget* webview =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm.get(),
                              "web-context", webkit_web_context_get_default(), nullptr));
  core->window = window;
  core->webview = WEBKIT_WEB_VIEW(webview);
  g_object_set_data(G_OBJECT(webview), kWindowCoreKey, core.get());

  gtk_window_set_title(GTK_WINDOW(window), attrs.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(std::lround(attrs.width)),
                              static_cast<int>(std::lround(attrs.height)));
  GdkGeometry hints{};
  int mask = 0;
  // If only one side is given, the other gets a neutral value: a minimum width of 400 alone
  // becomes 400 by 0, and an open maximum becomes G_MAXSHORT.
  if (attrs.min_width || attrs.min_height) {
    hints.min_width = static_cast<int>(std::lround(attrs.min_width.value_or(0)));
    hints.min_height = static_cast<int>(std::lround(attrs.min_height.value_or(0)));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (attrs.max_width || attrs.max_height) {
    hints.max_width = static_cast<int>(std::lround(attrs.max_width.value_or(G_MAXSHORT)));
    hints.max_height = static_cast<int>(std::lround(attrs.max_height.value_or(G_MAXSHORT)));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask)
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GdkWindowHints(mask));
  gtk_window_set_decorated(GTK_WINDOW(window), attrs.decorations);
  if (!attrs.focused) gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  if (app.icon) gtk_window_set_icon(GTK_WINDOW(window), app.icon.get());
  if (attrs.maximized) gtk_window_maximize(GTK_WINDOW(window));

  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), core.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), core.get());
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), core.get());
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), core.get());
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), core.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), core.get());
  g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), core.get());
  g_signal_connect(webview, "notify::uri", G_CALLBACK(on_uri_changed), core.get());
  if (attrs.drag_drop_handler)
    g_signal_connect(webview, "drag-data-received", G_CALLBACK(on_drag_data), core.get());

  // The container takes over the webview's floating reference, so the webview is destroyed along
  // with the window.
  gtk_container_add(GTK_CONTAINER(window), webview);
  core->alive = true;

  const std::string url = attrs.external ? attrs.url : local_url(attrs.url);
  // Loading starts only after the signals are connected, so on_load_changed sees the first commit
  // and document_uri gets set.
  webkit_web_view_load_uri(core->webview, url.c_str());

  if (attrs.visible) {
    gtk_widget_show_all(window);
    if (attrs.focused) gtk_window_present(GTK_WINDOW(window));
  } else {
    // The webview is shown inside the hidden window, so showing the window later is enough to
    // reveal both.
    gtk_widget_show(webview);
  }
  return Window(core);
}

}  // namespace fw
