// The lyrics window commands: show, hide and ask about the window labelled "lyrics" through the
// shell's window facility. They keep no state; visibility is the shell's own. Main thread, inside
// the dispatcher's call; no host lock is taken.
#pragma once

#include "corvella/host/platform/window_facility.h"

#include <expected>
#include <string>

namespace corvella::host::commands {

// Hides the window when visible (answers false), else shows and then focuses it (answers true).
[[nodiscard]] std::expected<bool, std::string> toggle_lyrics_window(WindowFacility& windows);

// Shows and focuses the window, or hides it.
[[nodiscard]] std::expected<void, std::string> set_lyrics_window_visible(WindowFacility& windows,
                                                                         bool visible);

// Whether the window is visible; false when there is no such window.
[[nodiscard]] std::expected<bool, std::string> get_lyrics_window_visible(WindowFacility& windows);

} // namespace corvella::host::commands
