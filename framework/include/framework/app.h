#pragma once
// The application-facing runtime API: builder, event loop, windows by label, invocations,
// argument readers, events, managed state and the async runtime. Every operation may be
// called from any thread; GTK/WebKit work is carried out on the main thread.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/context.h"
#include "support/expected.h"

typedef struct _WebKitWebView WebKitWebView;

namespace fw {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Status = support::Status;
template <class T>
using Expected = support::Expected<T, std::string>;

class AppCore;     // internal
class WindowCore;  // internal

// ---- Fatal reports ----

// One report on standard error (thread name, source location, message), then abort().
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());
// Names the calling thread for fatal reports (and the OS, truncated to 15 bytes).
void set_thread_name(std::string_view name);

// ---- Windows ----

struct WindowEvent {
  enum class Kind { Focused, Resized, Moved, CloseRequested, Destroyed };
  Kind kind = Kind::Focused;
  bool focused = false;  // Kind::Focused: gained (true) or lost (false)
};

struct WindowAttributes {
  std::string label;
  // External address (http/https/...) when `external` is true, else a local page path
  // served by the framework's local scheme ("index.html").
  bool external = true;
  std::string url;
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<double> min_width, min_height, max_width, max_height;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool drag_drop_handler = true;          // the framework's own drag-and-drop handling
  std::vector<std::string> init_scripts;  // main frame only, after the page API script
};

// A handle to a webview window by label. Cheap to copy; outlives the window (operations
// on a gone window fail or do nothing, as documented).
class Window {
 public:
  Window() = default;
  const std::string& label() const;

  // Requests carried out by the event loop in the order they were made. On the main thread
  // they run at once, except close(), which is always queued. They fail when the event loop
  // is gone or the window has been destroyed; one destroyed while a request waits skips it.
  Status show() const;
  Status hide() const;
  Status set_focus() const;
  Status set_size(double width, double height) const;  // logical pixels
  Status center() const;
  Status maximize() const;
  Status unmaximize() const;
  Status set_fullscreen(bool on) const;
  Status set_decorations(bool on) const;
  Status close() const;
  Status navigate(std::string url) const;
  Status clear_all_browsing_data() const;
  // Runs `fn` with the native webview on the main thread (at once when called there).
  Status with_webview(std::function<void(WebKitWebView*)> fn) const;
  // The address of the document the webview shows (not of a load still under way); off
  // the main thread waits for the answer.
  Expected<std::string> current_url() const;
  // Adds a listener; queued to the event loop, effective once the current turn ends.
  Status on_window_event(std::function<void(const WindowEvent&)> fn) const;

  // Queries answered on the main thread (blocking off it); errors when the window is gone.
  Expected<bool> is_visible() const;
  Expected<bool> is_maximized() const;
  Expected<bool> is_fullscreen() const;
  Expected<bool> is_decorated() const;
  Expected<bool> is_focused() const;
  Expected<std::string> title() const;

  explicit Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}
  const std::shared_ptr<WindowCore>& core() const { return core_; }

 private:
  std::shared_ptr<WindowCore> core_;
};

// The address of the document a webview of ours shows (main thread only). Unlike
// webkit_web_view_get_uri it does not move to a load that has only been asked for, while the
// old document still runs; before the first document it is the address being loaded.
const char* shown_document_uri(WebKitWebView* webview);

// ---- The application handle ----

class App {
 public:
  App() = default;
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Builds a window with its webview; on the main thread at once, otherwise handed to the
  // event loop and awaited. Fails on an invalid or taken label.
  Expected<Window> build_window(WindowAttributes attrs) const;
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;

  // Asks the event loop to exit with `code`; fails when the loop is gone.
  Status request_exit(int code) const;
  // Clean-up the framework would do at exit, for a caller that then exits itself.
  void cleanup_before_exit() const;

  // Emits a page event to every webview's listeners.
  Status emit(std::string_view event, const Json& payload) const;
  // The same with the payload's keys in the order they were inserted (a template, so that a
  // braced payload still picks the overload above).
  template <class J>
  requires std::same_as<J, OrderedJson> Status emit(std::string_view event, const J& payload)
  const {
    return emit_json(event, payload.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
  }

  // Managed state by type, under one lock.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(find_state(typeid(T)));
  }
  // Registers `value` unless a value of the type exists; returns whether it was added.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_state(typeid(T), std::move(value));
  }

  const Context& context() const;
  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  Status emit_json(std::string_view event, const std::string& payload) const;
  std::shared_ptr<void> find_state(std::type_index type) const;
  bool manage_state(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<AppCore> core_;
};

// ---- Invocations ----

// Settles the page's promise exactly once; later calls do nothing. Thread-safe.
class Resolver {
 public:
  Resolver() = default;
  explicit Resolver(std::function<void(bool ok, Json value)> settle);
  void resolve(Json value) const;
  void reject(std::string error) const;
  // Replies with the value or the error text of an Expected.
  template <class T>
  void reply(const Expected<T>& r) const {
    if (r)
      resolve(Json(*r));
    else
      reject(r.error());
  }
  void reply(const Status& s) const {
    if (s)
      resolve(nullptr);
    else
      reject(s.error());
  }

 private:
  struct State;
  static void settle(const std::shared_ptr<State>& state, bool ok, Json value);
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  Json args = Json::object();
  bool raw_payload = false;      // the call sent a bytes payload instead of JSON
  std::optional<Window> window;  // calling webview window (absent: not a window's webview)
  App app;
  std::vector<CommandGrant> grants;
  Resolver resolver;
};

// Returns true when it took the call (the reply may follow later).
using CommandHandler = std::function<bool(Invocation&)>;
using SetupFn = std::function<Status(App&)>;

// Argument readers with the page-visible texts:
// "invalid args `{key}` for command `{command}`: {reason}".
// Required: absent -> "command {command} missing required key {key}"; null is a wrong type.
// Optional: absent or null -> not given.
// Raw payload -> "command {c} expected a value for key {k} but the IPC call used a bytes payload".
// Wrong type -> the JSON reader's text, e.g. "invalid type: integer `5`, expected a string".
Expected<std::string> arg_string(const Invocation& inv, std::string_view key);
Expected<std::optional<std::string>> arg_opt_string(const Invocation& inv, std::string_view key);
Expected<std::optional<double>> arg_opt_f64(const Invocation& inv, std::string_view key);
Expected<std::optional<float>> arg_opt_f32(const Invocation& inv, std::string_view key);
Expected<std::optional<std::uint64_t>> arg_opt_u64(const Invocation& inv, std::string_view key);
// The calling window; fails with the framework's text when the caller is not a window's
// own webview.
Expected<Window> arg_window(const Invocation& inv);

// ---- Async runtime ----

// Runs `task` on the worker pool (started on first use).
void spawn(std::function<void()> task);
// Runs `job` on the blocking pool and waits; nullopt when the job did not complete
// (the pool is stopping).
template <class T>
std::optional<T> run_blocking(std::function<T()> job);
bool is_main_thread();

// ---- Builder ----

class AppBuilder {
 public:
  // Starts with the framework's defaults, the per-process invoke key among them (a random
  // source that fails is fatal); the context may follow later.
  AppBuilder();
  explicit AppBuilder(Context context);
  AppBuilder& context(Context context);
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& setup(SetupFn setup);
  // Creates the manager and the GTK loop, registers the core groups; errors are returned.
  Expected<App> build();

 private:
  std::string invoke_key_;
  Context context_;
  CommandHandler handler_;
  SetupFn setup_;
};

// Runs the event loop; setup runs once when the loop is ready. Exits the process with the
// loop's exit code when the last window has closed or an exit was requested.
[[noreturn]] void run(App app);

// Implementation detail of run_blocking.
bool run_blocking_impl(std::function<void()> job);

template <class T>
std::optional<T> run_blocking(std::function<T()> job) {
  std::optional<T> out;
  if (!run_blocking_impl([&] { out.emplace(job()); })) return std::nullopt;
  return out;
}

}  // namespace fw
