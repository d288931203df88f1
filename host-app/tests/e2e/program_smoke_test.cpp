// The real program, started as a user would: in an empty folder, on a virtual X display.
#include "running_program.h"

#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) would break the test framework's headers: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

using corvella::host::testing_support::eventually;
using corvella::host::testing_support::kProgramPatienceMs;
using corvella::host::testing_support::TempFolder;

// The program running in `folder`, its standard error in a file there, with or without the
// display.
class RunningProgram : public corvella::host::testing_support::RunningProgram {
public:
  // `[=]` gives the lambda its own copy of `with_display` rather than a reference to this
  // constructor's parameter.
  RunningProgram(const fs::path& folder, bool with_display)
      : corvella::host::testing_support::RunningProgram(folder, folder / "stderr.txt", [=] {
          if (!with_display) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
          }
        }) {}
};

// The top-level X window whose name is `title`, searched through the whole tree.
std::optional<Window> find_window(Display* display, Window parent, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // When the tree cannot be queried, the search reports no window.
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Window> found;
  // Depth-first: each child's own name is checked before its subtree. The loop stops at the first
  // match, so a match in an earlier child's subtree wins over later siblings.
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) {
        found = children[i];
      }
      XFree(name);
    }
    if (!found) {
      found = find_window(display, children[i], title);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

std::set<std::string> table_names(const fs::path& db_path) {
  std::set<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    // The return code is not checked. On failure `statement` stays null, and the loop condition
    // guards against that.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                       nullptr);
    // If the catalog file does not exist yet, the read-only open fails and the set stays empty, so
    // the waiting test simply polls again.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return names;
}

// Distinct colours in the window's pixels; saves them as a PNG beside the test program.
std::size_t distinct_colours(Display* display, Window window, int width, int height,
                             const std::string& png_path) {
  // XGetImage can fail, for example before the window is viewable. The result of 0 colours keeps
  // the caller polling.
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return 0;
  }
  std::set<unsigned long> colours;
  // The size is computed in size_t so that width*height*3 cannot overflow int.
  std::vector<guint8> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      colours.insert(pixel);
      guint8* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Red is taken from bits 16–23 of each pixel value, green from bits 8–15 and blue from bits
      // 0–7.
      out[0] = (pixel >> 16) & 0xff;
      out[1] = (pixel >> 8) & 0xff;
      out[2] = pixel & 0xff;
    }
  }
  XDestroyImage(image);
  // The pixbuf wraps `rgb` without copying and with no destroy function. It is released before
  // `rgb` goes out of scope.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width,
                                               height, width * 3, nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, png_path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  // This counts raw pixel values, not the converted RGB triples.
  return colours.size();
}

TEST(ProgramSmoke, StartsWithCatalogAndBothWindowsAndDrawsThePage) {
  TempFolder folder("smoke");
  RunningProgram program(folder.path, true);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window root = DefaultRootWindow(display);

  const fs::path db = folder.path / "karaoke_catalog.db";
  // Polls until all six tables exist, since the program creates the catalog after it starts.
  ASSERT_TRUE(eventually([&] {
    const auto names = table_names(db);
    return names.contains("songs") && names.contains("song_versions") &&
           names.contains("manufacturer_pref") && names.contains("songs_fts") &&
           names.contains("break_tracks") && names.contains("app_settings");
  })) << program.standard_error();

  std::optional<Window> main;
  XWindowAttributes attributes{};
  ASSERT_TRUE(eventually([&] {
    // The window is searched for again on each poll because it may appear later. `attributes`
    // keeps the last successful read, which the size checks below use.
    main = find_window(display, root, "Corvella Karaoke");
    return main && XGetWindowAttributes(display, *main, &attributes) &&
           attributes.map_state == IsViewable;
  })) << program.standard_error();
  EXPECT_EQ(attributes.width, 1200);
  EXPECT_EQ(attributes.height, 800);

  std::optional<Window> lyrics;
  ASSERT_TRUE(eventually([&] {
    // The lyrics window only needs to exist; its mapped state is checked next.
    lyrics = find_window(display, root, "Lyrics - Corvella Karaoke");
    return lyrics.has_value();
  })) << program.standard_error();
  XWindowAttributes lyrics_attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display, *lyrics, &lyrics_attributes));
  // The lyrics window is created at start but not shown.
  EXPECT_EQ(lyrics_attributes.map_state, IsUnmapped);

  const std::string png = fs::path(CORVELLA_PROGRAM).parent_path() / "smoke-screenshot.png";
  EXPECT_TRUE(eventually([&] {
    // At least 16 distinct pixel values count as a drawn page. Each poll overwrites the PNG, so a
    // failure leaves the last capture.
    return distinct_colours(display, *main, attributes.width, attributes.height, png) >= 16;
  })) << "the window stayed blank; last screenshot: "
      << png;
  // The display is no longer needed for the remaining checks, which look at files and the process.
  XCloseDisplay(display);
  // The audio thread's player saves its FFT plans beside the catalog for the next start.
  EXPECT_TRUE(eventually([&] {
    return fs::is_regular_file(folder.path / "karaoke_fftw_wisdom.txt");
  })) << program.standard_error();
  // A zero-length wait that yields no exit status means the program is still running.
  EXPECT_FALSE(program.wait_exit(0).has_value()) << program.standard_error();
  EXPECT_THAT(program.standard_error(),
              testing::Not(testing::HasSubstr("Failed to create audio player")))
      << "the audio thread opened its output";
}

TEST(ProgramSmoke, WithoutADisplayExitsWithStatus101) {
  TempFolder folder("smoke");
  RunningProgram program(folder.path, false);
  // Without any display variable the program exits with 101. Even so, the catalog file exists, as
  // the last check requires.
  EXPECT_EQ(program.wait_exit(kProgramPatienceMs), std::optional<int>(101));
  EXPECT_THAT(program.standard_error(), testing::HasSubstr("running the application failed"));
  EXPECT_TRUE(fs::exists(folder.path / "karaoke_catalog.db"));
}

} // namespace
