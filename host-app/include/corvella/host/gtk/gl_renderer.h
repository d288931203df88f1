// The OpenGL renderer of the default display, as GDK reaches it.
#pragma once

#include <optional>
#include <string>

namespace corvella::host {

// The GL_RENDERER text of a throw-away GL context on the default screen, or nullopt when the
// display offers no OpenGL. Takes a few milliseconds.
// REQUIRES: main thread, after GTK is initialised.
[[nodiscard]] std::optional<std::string> probe_gl_renderer();

} // namespace corvella::host
