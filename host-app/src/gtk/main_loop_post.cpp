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
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                             new std::function<void()>(std::move(work)), destroy);
}

} // namespace corvella::host
