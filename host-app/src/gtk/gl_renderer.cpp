/*
 * Reports the OpenGL renderer name by making a throwaway GL context on the default screen's root
 * window. It gives none when there is no screen, no context or no name.
 */
#include "corvella/host/gtk/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace corvella::host {

std::optional<std::string> probe_gl_renderer() {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) {
    return std::nullopt;
  }
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(gdk_screen_get_root_window(screen), &error);
  if (context == nullptr || !gdk_gl_context_realize(context, &error)) {
    g_clear_error(&error);
    g_clear_object(&context);
    return std::nullopt;
  }
  gdk_gl_context_make_current(context);
  // The name is copied before the context is released, since GL owns the returned string.
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::optional<std::string> name;
  if (renderer != nullptr) {
    name = renderer;
  }
  gdk_gl_context_clear_current();
  g_object_unref(context);
  return name;
}

} // namespace corvella::host
