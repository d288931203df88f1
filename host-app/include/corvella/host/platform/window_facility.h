// `WindowFacility`: the shell's windows as the host commands use them. A window is found by its
// label ("main", "lyrics"); each operation on it may fail with the shell's text. Main thread
// only: the commands that use it run inside the dispatcher's call.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvella::host {

// The labels of the program's two windows, the one way commands and shell name them.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kLyricsWindowLabel = "lyrics";

class AppWindow {
public:
  virtual ~AppWindow() = default;
  [[nodiscard]] virtual std::expected<bool, std::string> is_visible() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> show() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> hide() = 0;
  // Gives the window the input focus.
  [[nodiscard]] virtual std::expected<void, std::string> set_focus() = 0;
};

class WindowFacility {
public:
  virtual ~WindowFacility() = default;
  // The window with exactly that label, or null. The window belongs to the facility and lives
  // as long as it does.
  [[nodiscard]] virtual AppWindow* find_window(std::string_view label) = 0;
};

} // namespace corvella::host
