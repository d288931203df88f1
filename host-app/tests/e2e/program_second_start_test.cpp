// The real program started a second time, as a double click does: on the same catalog it hands
// over to the copy already running when both share a session bus, and is refused with a line on
// standard error when they do not; on another catalog it runs a show of its own. And a clean
// exit leaves every song in the catalog file itself. On a virtual X display, each copy with the
// session bus the test gives it: a private bus, or none.
#include "running_program.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool, Status) would break the test framework's headers: last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kStartMs = 60000;
const std::string kMainTitle = "Corvella Karaoke";

using corvella::host::testing_support::RunningProgram;
using corvella::host::testing_support::TempFolder;

bool eventually(const std::function<bool()>& done, int timeout_ms = kStartMs) {
  return corvella::host::testing_support::eventually(done, timeout_ms);
}

// A session bus of the test's own (dbus-daemon), ended when dropped.
class PrivateBus {
public:
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 3);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nosyslog",
             "--print-address=3", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buffer[512];
    ssize_t got = 0;
    while (address_.find('\n') == std::string::npos &&
           (got = read(out[0], buffer, sizeof buffer)) > 0) {
      address_.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (const auto nl = address_.find('\n'); nl != std::string::npos) {
      address_.resize(nl);
    }
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  [[nodiscard]] const std::string& address() const { return address_; }

private:
  pid_t pid_ = -1;
  std::string address_;
};

// The address of a session bus that is not there.
std::string no_bus(const fs::path& folder) {
  return "unix:path=" + (folder / "no-bus").string();
}

// The program in `folder` on the session bus at `bus`, its standard error in a file beside
// the folder.
class Copy : public RunningProgram {
public:
  Copy(const fs::path& folder, const std::string& bus)
      : RunningProgram(folder, folder.string() + ".stderr",
                       [&bus] {
                         setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
                         unsetenv("DESKTOP_STARTUP_ID");
                       }),
        stderr_path_(folder.string() + ".stderr") {}
  ~Copy() { fs::remove(stderr_path_); }

private:
  fs::path stderr_path_;
};

// The top-level windows named `title`, bottom of the stacking order first.
std::vector<Window> windows_named(Display* display, const std::string& title) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) {
    return found;
  }
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found.push_back(children[i]);
      }
      XFree(name);
    }
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

// Where `window` stands in the stacking order of the root's children (higher is nearer the
// front), or -1.
int stacking_place(Display* display, Window window) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  int place = -1;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == window) {
        place = static_cast<int>(i);
      }
    }
    XFree(children);
  }
  return place;
}

class SecondStart : public testing::Test {
protected:
  SecondStart() : display_(XOpenDisplay(nullptr)) {}
  ~SecondStart() override {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }

  // Waits until `count` main windows are shown.
  bool main_windows_shown(std::size_t count) {
    return eventually([&] { return windows_named(display_, kMainTitle).size() >= count; });
  }

  std::string refusal(const fs::path& folder) {
    return "Corvella Karaoke is already running with the catalog in " + folder.string() + "\n";
  }

  Display* display_;
  TempFolder folder_{"second"};
};

TEST_F(SecondStart, InTheSameSessionHandsOverToTheFirstAndEnds) {
  ASSERT_NE(display_, nullptr);
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  Copy first(folder_.path, bus.address());
  ASSERT_TRUE(main_windows_shown(1)) << first.standard_error();
  const Window main = windows_named(display_, kMainTitle).front();
  // A window of the test's own over the show's main window.
  const Window cover =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1600, 1200, 0, 0, 0);
  XMapRaised(display_, cover);
  XSync(display_, False);
  ASSERT_LT(stacking_place(display_, main), stacking_place(display_, cover));

  Copy second(folder_.path, bus.address());
  EXPECT_EQ(second.wait_exit(kStartMs), std::optional<int>(0)) << second.standard_error();
  EXPECT_EQ(second.standard_error(), "");
  EXPECT_TRUE(eventually([&] {
    return stacking_place(display_, main) > stacking_place(display_, cover);
  })) << "the running show's main window did not come forward";
  EXPECT_EQ(windows_named(display_, kMainTitle).size(), 1U);
  EXPECT_TRUE(first.running()) << first.standard_error();
  XDestroyWindow(display_, cover);
}

TEST_F(SecondStart, WithoutASessionBusIsRefusedWithALine) {
  ASSERT_NE(display_, nullptr);
  Copy first(folder_.path, no_bus(folder_.path));
  ASSERT_TRUE(main_windows_shown(1)) << first.standard_error();
  Copy second(folder_.path, no_bus(folder_.path));
  EXPECT_EQ(second.wait_exit(kStartMs), std::optional<int>(1));
  EXPECT_EQ(second.standard_error(), refusal(folder_.path));
  EXPECT_EQ(windows_named(display_, kMainTitle).size(), 1U);
  EXPECT_TRUE(first.running()) << first.standard_error();
}

TEST_F(SecondStart, FromAnotherSessionIsRefusedWithALine) {
  ASSERT_NE(display_, nullptr);
  PrivateBus first_bus;
  PrivateBus second_bus;
  ASSERT_FALSE(first_bus.address().empty() || second_bus.address().empty());
  Copy first(folder_.path, first_bus.address());
  ASSERT_TRUE(main_windows_shown(1)) << first.standard_error();
  Copy second(folder_.path, second_bus.address());
  EXPECT_EQ(second.wait_exit(kStartMs), std::optional<int>(1));
  EXPECT_EQ(second.standard_error(), refusal(folder_.path));
  EXPECT_TRUE(first.running()) << first.standard_error();
}

TEST_F(SecondStart, InAnotherFolderRunsAShowOfItsOwn) {
  ASSERT_NE(display_, nullptr);
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  TempFolder other("second");
  Copy first(folder_.path, bus.address());
  ASSERT_TRUE(main_windows_shown(1)) << first.standard_error();
  Copy second(other.path, bus.address());
  EXPECT_TRUE(main_windows_shown(2)) << second.standard_error();
  EXPECT_TRUE(fs::exists(other.path / "karaoke_catalog.db"));
  EXPECT_TRUE(first.running()) << first.standard_error();
  EXPECT_TRUE(second.running()) << second.standard_error();
}

TEST_F(SecondStart, IsRefusedBeforeItTouchesAnything) {
  // The catalog's lock held as a running copy holds it, with nobody on a bus to hand over to.
  const fs::path lock = folder_.path / "karaoke_catalog.lock";
  const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  Copy second(folder_.path, no_bus(folder_.path));
  EXPECT_EQ(second.wait_exit(kStartMs), std::optional<int>(1));
  EXPECT_EQ(second.standard_error(), refusal(folder_.path));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder_.path)) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<fs::path>{"karaoke_catalog.lock"}) << "no catalog, no plans";
  close(held);
}

// Closes a window as its title bar's close button does.
void close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

std::optional<long long> song_count(const fs::path& db_path) {
  sqlite3* db = nullptr;
  std::optional<long long> count;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM songs", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

TEST(CleanExit, LeavesEverySongInTheCatalogFileItself) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  TempFolder folder("exit");
  TempFolder copies("exit");
  Copy program(folder.path, no_bus(folder.path));
  ASSERT_TRUE(eventually([&] { return windows_named(display, kMainTitle).size() == 1; }))
      << program.standard_error();
  // A song written while the show runs, over a connection that stays open (as the host's own
  // do), so that it stays in the catalog's log until someone checkpoints.
  sqlite3* writer = nullptr;
  const fs::path db_path = folder.path / "karaoke_catalog.db";
  ASSERT_TRUE(eventually([&] { return song_count(db_path).has_value(); }));
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(writer, 5000);
  ASSERT_EQ(sqlite3_exec(writer,
                         "INSERT INTO songs (artist, title, filename, filepath, format) "
                         "VALUES ('Abba', 'Waterloo', 'Abba - Waterloo.mp3', "
                         "'Abba - Waterloo.mp3', 'mp3g')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  close_window(display, windows_named(display, kMainTitle).front());
  EXPECT_EQ(program.wait_exit(kStartMs), std::optional<int>(0)) << program.standard_error();
  const fs::path alone = copies.path / "karaoke_catalog.db";
  fs::copy_file(db_path, alone);
  EXPECT_EQ(song_count(alone), std::optional<long long>(1)) << "the file alone lacks the song";
  sqlite3_close(writer);
  XCloseDisplay(display);
}

} // namespace
