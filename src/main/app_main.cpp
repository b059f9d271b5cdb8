#include "main/app_main.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "common/start_address.h"
#include "context/context.h"
#include "framework/app.h"
#include "main/commands.h"
#include "main/setup.h"
#include "main/title.h"
#include "signin/command_line.h"
#include "support/unique_fd.h"

namespace calvory {

namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;
constexpr std::string_view kContextThreadName = "fw-context";

struct ContextJob {
  std::optional<context::EmbeddedAssets> assets;
  std::optional<context::AppContext> result;
};

void context_builder_thread(ContextJob& job) {
  job.result.emplace(context::generated_context(std::move(*job.assets)));
}

void* context_builder_thread_main(void* data) {
  fw::set_thread_name(kContextThreadName);
  try {
    context_builder_thread(*static_cast<ContextJob*>(data));
  } catch (const std::exception& e) {
    fw::fatal(std::string("failed to make the application context: ") + e.what());
  }
  return nullptr;
}

// The context is made on a thread of its own with a large stack, whatever the main thread has.
context::AppContext make_context_on_own_thread() {
  ContextJob job;
  job.assets.emplace();
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    fw::fatal("failed to spawn thread: " + support::os_error_text(rc));
  int rc = pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, context_builder_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    fw::fatal("failed to spawn thread: could not create a thread with an 8 MiB stack: " +
              support::os_error_text(rc));
  if (int join = pthread_join(thread, nullptr); join != 0)
    fw::fatal("failed to join the context thread: " + support::os_error_text(join));
  if (!job.result) fw::fatal("the context thread produced no context");
  return std::move(*job.result);
}

}  // namespace

void set_env_flag(const char* name) {
  if (::setenv(name, "1", 1) != 0)
    fw::fatal(std::string("failed to set ") + name + ": " + support::os_error_text(errno));
}

void set_env_flag_if_absent(const char* name) {
  if (std::getenv(name) == nullptr) set_env_flag(name);
}

void app_main(int argc, char** argv) {
  // 1. Arguments.
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv[i]; ++i) args.emplace_back(argv[i]);

  // 2. Command-line actions end the process before anything else starts.
  switch (command_line_action(args)) {
    case CommandLineAction::SigninState:
      signin::print_signin_state();
    case CommandLineAction::Signout:
      signin::run_signout_action();
    case CommandLineAction::None:
      break;
  }

  // 3. Before any thread of ours and before GTK or WebKit starts.
  set_env_flag_if_absent("WEBKIT_DISABLE_DMABUF_RENDERER");
  set_env_flag_if_absent("WEBKIT_DISABLE_COMPOSITING_MODE");

  // 4. Start address.
  const std::string& builtin = builtin_start_address();
  set_start_address(choose_start_address(args, builtin));
  args.clear();
  args.shrink_to_fit();

  // 5. Title.
  std::string title = window_title_for_locale();

  // 6. The builder's defaults, the invoke key among them.
  fw::AppBuilder builder;

  // 7. The setup step owns the title.
  builder.invoke_handler(invoke_handler)
      .setup([capture = SetupCapture{std::move(title), start_address()}](fw::App& app) mutable {
        return setup_main_window(std::move(capture), app);
      });

  // 8. Context.
  context::AppContext ctx = make_context_on_own_thread();

  // 9. Build.
  auto app = builder.context(std::move(ctx)).build();
  if (!app) fw::fatal("error while running vebro desktop shell: " + app.error());

  // 10. Run.
  fw::run(std::move(*app));
}

}  // namespace calvory
