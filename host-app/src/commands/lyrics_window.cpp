/*
 * Shows, hides and reports the lyrics window found under kLyricsWindowLabel. Every show goes
 * through show_and_focus. Toggling and setting fail when the window is absent, while the
 * visibility query reports false instead.
 */
#include "corvella/host/commands/lyrics_window.h"

namespace corvella::host::commands {

namespace {

constexpr std::string_view kNotFound = "Lyrics window not found";

// Shows the window, then gives it the focus; the focus is asked for only after a good show.
std::expected<void, std::string> show_and_focus(AppWindow& window) {
  if (auto shown = window.show(); !shown) {
    return shown;
  }
  return window.set_focus();
}

} // namespace

std::expected<bool, std::string> toggle_lyrics_window(WindowFacility& windows) {
  AppWindow* window = windows.find_window(kLyricsWindowLabel);
  if (window == nullptr) {
    return std::unexpected(std::string(kNotFound));
  }
  const auto visible = window->is_visible();
  if (!visible) {
    return std::unexpected(visible.error());
  }
  // The visibility read before the change decides which way to go; a failed hide or show returns
  // its error, and the window is not read again.
  const auto changed = *visible ? window->hide() : show_and_focus(*window);
  if (!changed) {
    return std::unexpected(changed.error());
  }
  // The result is the new visibility, so a window that was visible returns false after hiding.
  return !*visible;
}

std::expected<void, std::string> set_lyrics_window_visible(WindowFacility& windows,
                                                           bool visible) {
  AppWindow* window = windows.find_window(kLyricsWindowLabel);
  if (window == nullptr) {
    return std::unexpected(std::string(kNotFound));
  }
  return visible ? show_and_focus(*window) : window->hide();
}

std::expected<bool, std::string> get_lyrics_window_visible(WindowFacility& windows) {
  AppWindow* window = windows.find_window(kLyricsWindowLabel);
  if (window == nullptr) {
    // A missing window counts as hidden rather than as an error.
    return false;
  }
  return window->is_visible();
}

} // namespace corvella::host::commands
