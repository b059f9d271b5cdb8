#include "gtk/internal.h"

namespace fw {

namespace {

struct QueueSource {
  GSource base;
  AppCore* app;  // the core lives as long as the process
};

gboolean dispatch_queue(GSource* source, GSourceFunc, gpointer) {
  // Disarm before draining: a post made while draining re-arms for the next turn.
  g_source_set_ready_time(source, -1);
  reinterpret_cast<QueueSource*>(source)->app->queue.drain();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kQueueFuncs = {nullptr, nullptr, dispatch_queue, nullptr, nullptr, nullptr};

}  // namespace

void attach_main_queue(AppCore& app) {
  GSource* source = g_source_new(&kQueueFuncs, sizeof(QueueSource));
  reinterpret_cast<QueueSource*>(source)->app = &app;
  g_source_set_name(source, "fw-main-queue");
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_ready_time(source, -1);
  g_source_attach(source, nullptr);
  // The context keeps the source; ours stays for the life of the process.
  g_source_unref(source);
  // Setting the ready time is thread-safe and wakes the context.
  app.queue.set_waker([source] { g_source_set_ready_time(source, 0); });
}

}  // namespace fw
