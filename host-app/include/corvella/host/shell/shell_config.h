// Folder shell/: the side of the program's shell that needs no GTK: the page's embedded assets and
// the answers of its URI scheme, the texts that cross the page bridge, the handler that passes the
// page's calls to the dispatcher, where the folder picker opens, how the views draw for a given
// OpenGL renderer, the event of a window shown or hidden, and this fixed description. Above
// command_table/.
//
// The application's fixed description: identity, the two windows, the icons and
// the content security policy under which the embedded page is served. All of it is compiled
// in; nothing is read at run time.
#pragma once

#include "corvella/host/platform/window_facility.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvella::host {

inline constexpr std::string_view kProductName = "Corvella Karaoke";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.corvella.karaoke";

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width; // logical pixels
  int height;
  bool visible_at_start;
};

// Created in this order at start-up; both load the start page.
inline constexpr std::array<WindowConfig, 2> kWindows{{
    {kMainWindowLabel, "Corvella Karaoke", 1200, 800, true},
    {kLyricsWindowLabel, "Lyrics - Corvella Karaoke", 800, 600, false},
}};

// The smallest size a window can be given: the page's layout fits every control down to it.
inline constexpr int kMinWindowWidth = 800;
inline constexpr int kMinWindowHeight = 600;

// The page's background (#0a0a0f, the body of the style sheet), drawn by the web views before
// the page paints, so that a window never shows a light frame first.
struct RgbColour {
  std::uint8_t red, green, blue;
};
inline constexpr RgbColour kPageBackground{0x0a, 0x0a, 0x0f};

// The page's origin: a custom URI scheme served from the embedded assets only.
inline constexpr std::string_view kAssetScheme = "corvella";
inline constexpr std::string_view kAssetOrigin = "corvella://app";
inline constexpr std::string_view kStartPath = "/index.html";

// The default window icon: 16 x 16 RGBA pixels, each (0xE9, 0x45, 0x60, 0xFF).
inline constexpr int kIconSize = 16;
using IconPixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;
[[nodiscard]] IconPixels default_window_icon();

// Packaging inputs, relative to host-app/ (made by tools/make_icons.py). The running program
// uses only the default window icon.
inline constexpr std::array<std::string_view, 5> kPackagingIcons{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// The policy sent with every asset: scripts and style sheets only from the page's own origin
// (and the script module's hash when the build has one), images also from data: URLs (the CD+G
// frames), no connection to any other origin, no frames, objects, forms or base changes.
[[nodiscard]] std::string content_security_policy(std::string_view script_csp_hash);

} // namespace corvella::host
