#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gtk/internal.h"

namespace fw {

namespace {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// A non-owning view of the context's table: the core outlives the dispatcher.
std::shared_ptr<const CommandAccessTable> table_of(const Context& context) {
  return std::shared_ptr<const CommandAccessTable>(std::shared_ptr<void>(),
                                                   &context.command_access);
}

}  // namespace

AppCore::AppCore(std::string invoke_key, Context ctx, CommandHandler handler, SetupFn setup_fn)
    : context(std::move(ctx)),
      dispatcher(std::move(invoke_key), table_of(context), std::move(handler)),
      setup(std::move(setup_fn)) {
  page_api = core::page_api_script_with_key(dispatcher.invoke_key());
}

Status AppCore::on_main(std::function<void()> fn, bool always_queue) {
  if (!always_queue && is_main_thread()) {
    fn();
    return {};
  }
  if (!queue.post(std::move(fn))) return support::fail(std::string(kLoopGone));
  return {};
}

std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& w : windows_)
    if (w->label == label) return w;
  return nullptr;
}

std::vector<std::shared_ptr<WindowCore>> AppCore::all_windows() const {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

bool AppCore::register_window(const std::shared_ptr<WindowCore>& window) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& w : windows_)
    if (w->label == window->label) return false;
  windows_.push_back(window);
  return true;
}

bool AppCore::unregister_window(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w->label == label; });
  return windows_.empty();
}

void AppCore::emit_event(std::string_view event, const std::string& payload_json,
                         std::optional<std::string_view> only_label) {
  auto targets = events.targets(event, only_label);
  if (targets.empty()) return;
  auto self = shared_from_this();
  const std::string event_json = Json(event).dump(-1, ' ', false, Json::error_handler_t::replace);
  for (auto& target : targets) {
    Json handlers = Json::array();
    for (const auto& [id, handler] : target.listeners)
      handlers.push_back(Json::array({id, handler}));
    std::string script =
        "window.__FW_IPC_EVENT__&&window.__FW_IPC_EVENT__({\"event\":" + event_json +
        ",\"handlers\":" + handlers.dump() + ",\"payload\":" + payload_json + "})";
    (void)on_main([self, label = target.webview_label, script = std::move(script)] {
      auto window = self->find_window(label);
      if (!window || !window->webview) return;
      webkit_web_view_evaluate_javascript(window->webview, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }
}

// ---- App ----

Expected<Window> App::build_window(WindowAttributes attrs) const {
  if (!core_) return support::fail(std::string(AppCore::kLoopGone));
  SUPPORT_TRY(validate_label(attrs.label));
  auto app = core_;
  return app->ask_main<Window>(
      [app, attrs = std::move(attrs)]() mutable { return create_window(*app, std::move(attrs)); });
}

std::optional<Window> App::get_window(std::string_view label) const {
  if (!core_) return std::nullopt;
  auto w = core_->find_window(label);
  if (!w) return std::nullopt;
  return Window(w);
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  if (!core_) return out;
  for (auto& w : core_->all_windows()) out.emplace_back(w);
  return out;
}

Status App::request_exit(int code) const {
  if (!core_) return support::fail(std::string(AppCore::kLoopGone));
  auto app = core_;
  return app->on_main(
      [app, code] {
        app->exit_code = code;
        if (app->loop) g_main_loop_quit(app->loop);
      },
      true);
}

void App::cleanup_before_exit() const {
  core::stop_pools();
  std::fflush(nullptr);
}

Status App::emit(std::string_view event, const Json& payload) const {
  return emit_json(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Status App::emit_json(std::string_view event, const std::string& payload) const {
  if (!core_) return support::fail(std::string(AppCore::kLoopGone));
  if (!core::valid_event_name(event)) return support::fail(core::kBadEventNameText);
  if (core_->queue.closed()) return support::fail(std::string(AppCore::kLoopGone));
  core_->emit_event(event, payload, std::nullopt);
  return {};
}

const Context& App::context() const {
  return core_->context;
}

std::shared_ptr<void> App::find_state(std::type_index type) const {
  return core_ ? core_->state.find(type) : nullptr;
}

bool App::manage_state(std::type_index type, std::shared_ptr<void> value) const {
  return core_ && core_->state.manage(type, std::move(value));
}

// ---- Builder and loop ----

AppBuilder::AppBuilder() : invoke_key_(core::make_invoke_key()) {}

AppBuilder::AppBuilder(Context context) : AppBuilder() {
  context_ = std::move(context);
}

AppBuilder& AppBuilder::context(Context context) {
  context_ = std::move(context);
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}

Expected<App> AppBuilder::build() {
  core::mark_main_thread();
  auto app = std::make_shared<AppCore>(std::move(invoke_key_), std::move(context_),
                                       std::move(handler_), std::move(setup_));
  if (!gtk_init_check(nullptr, nullptr)) return support::fail("failed to initialise GTK");
  app->loop = g_main_loop_new(nullptr, FALSE);
  if (const auto& img = app->context.default_window_icon; img && img->rgba && img->width) {
    // The pixels are static data: the pixbuf borrows them.
    app->icon = support::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        img->rgba, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(img->width),
        static_cast<int>(img->height), static_cast<int>(img->width * 4), nullptr, nullptr));
  }
  register_core_groups(*app);
  app->appimage = env_text("APPIMAGE");
  app->appdir = env_text("APPDIR");
  std::error_code ec;
  app->executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec)
    return support::fail("failed to read the path of the running executable: " + ec.message());
  if (app->context.assets) {
    App handle(app);
    app->context.assets->setup(handle);
  }
  register_local_scheme(*app);
  attach_main_queue(*app);
  return App(app);
}

void run(App app) {
  auto core = app.core();
  if (!core) fatal("run() without a built application");
  struct SetupCall {
    std::shared_ptr<AppCore> app;
  };
  auto call = std::make_unique<SetupCall>(SetupCall{core});
  // Setup runs inside the loop, ahead of anything queued before the loop started.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<SetupCall*>(data);
        if (c->app->setup) {
          SetupFn setup = std::move(c->app->setup);
          c->app->setup = nullptr;
          App handle(c->app);
          Status s = setup(handle);
          if (!s) fatal("Failed to setup app: " + s.error());
        }
        return G_SOURCE_REMOVE;
      },
      call.release(),
      [](gpointer data) { std::unique_ptr<SetupCall>(static_cast<SetupCall*>(data)); });
  g_main_loop_run(core->loop);
  core->queue.close();
  core::stop_pools();
  std::fflush(nullptr);
  // Detached threads may still run: leave without static destructors.
  std::_Exit(core->exit_code.load());
}

}  // namespace fw
