#include "corvella/host/gtk/main_loop_post.h"

#include <glib.h>

namespace corvella::host {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

} // namespace

void post_to_main_loop(std::function<void()> work) {
  GMainContext* const context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    work();
    return;
  }
  // Always queued from any other thread. (g_main_context_invoke would run the work on this very
  // thread whenever no thread owns the context at that moment, as between two iterations of a
  // loop run by hand: off the GTK thread, and ahead of work queued before it.) Sources of one
  // priority run in the order they were attached.
  GSource* const source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), destroy);
  g_source_attach(source, context);
  g_source_unref(source);
}

} // namespace corvella::host
