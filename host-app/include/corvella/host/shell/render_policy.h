// How the web views draw, chosen from the OpenGL renderer the display offers.
//
// WebKit composites its layers with OpenGL. On a real GPU that is cheap; on a software
// renderer (Mesa's llvmpipe under a virtual display or a machine without a GPU driver) the
// compositor redraws the whole view on the CPU for every frame and costs several cores while a
// song plays, whereas WebKit's non-composited drawing repaints only what changed. So the views
// composite only where a hardware renderer is there. Pure functions, any thread.
#pragma once

#include <optional>
#include <string_view>

namespace corvella::host {

enum class Compositing {
  ShellDefault, // WebKit's own choice (composites on the GPU)
  Off,          // never composite: paint on the CPU, only what changed
};

// True when `gl_renderer` (the GL_RENDERER text) names a renderer that runs on the CPU.
[[nodiscard]] bool is_software_renderer(std::string_view gl_renderer);

// `Off` when no OpenGL renderer is available (nullopt) or it is a software one.
[[nodiscard]] Compositing compositing_for(std::optional<std::string_view> gl_renderer);

} // namespace corvella::host
