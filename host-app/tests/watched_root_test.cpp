// The real folder watcher when the watched folder itself goes away: removed or moved elsewhere,
// it is reported with "library-watcher-error", the watcher stops, and the status says it no
// longer runs, so a folder re-created under the same name is not taken for a watched one.
#include "corvella/host/commands/library_watcher_commands.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <fmt/format.h>
#include <ostream>
#include <string>
#include <vector>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

// How the root goes away, and the word the report uses for it.
struct RootEnd {
  std::string_view name;
  std::string_view how;
  void (*take_away)(const fs::path& root, const fs::path& elsewhere);
  friend void PrintTo(const RootEnd& end, std::ostream* out) { *out << end.name; }
};

class WatchedRootTest : public HostFixture, public ::testing::WithParamInterface<RootEnd> {
protected:
  static std::string folder_args(const fs::path& folder) {
    return R"({"libraryPath":)" + json_string(folder.string()) + "}";
  }
  std::string status() { return ok("get_library_watcher_status"); }
  // Writes a song file at the root and waits for its announcement.
  void settle(std::string_view name) {
    write_song_file(root_ / name);
    ASSERT_TRUE(wait_until([&] { return added_count(events_, name) > 0; })) << name;
  }

  const fs::path root_ = temp_.path() / "library";
};

TEST_P(WatchedRootTest, TheRootGoingAwayIsReportedAndStopsTheWatcher) {
  fs::create_directories(root_ / "Sub");
  ASSERT_EQ(ok("start_library_watcher", folder_args(root_)), "null");
  const std::string watching =
      R"({"running":true,"library_path":)" + json_string(root_.string()) + "}";
  // A folder below the root that goes is no end of the watcher.
  fs::remove_all(root_ / "Sub");
  settle("A - Before.mp3");
  EXPECT_EQ(status(), watching);

  GetParam().take_away(root_, temp_.path() / "elsewhere");
  ASSERT_TRUE(wait_until([&] { return !events_named(events_, "library-watcher-error").empty(); }));
  const std::string report = fmt::format("The library folder {} was {}; the watcher stopped",
                                         root_.string(), GetParam().how);
  EXPECT_EQ(events_named(events_, "library-watcher-error"),
            (std::vector<RecordedEvent>{
                {"library-watcher-error", R"({"error":)" + json_string(report) + "}"}}));
  const std::string stopped =
      R"({"running":false,"library_path":)" + json_string(root_.string()) + "}";
  EXPECT_EQ(status(), stopped);

  // Re-created, the folder is not watched until the watcher is started on it again.
  fs::create_directories(root_);
  write_song_file(root_ / "B - Unseen.mp3");
  EXPECT_EQ(status(), stopped);
  ASSERT_EQ(ok("start_library_watcher", folder_args(root_)), "null");
  EXPECT_EQ(status(), watching);
  settle("C - After.mp3");
  EXPECT_EQ(added_count(events_, "B - Unseen.mp3"), 0U);
  EXPECT_EQ(events_named(events_, "library-watcher-error").size(), 1U);
  EXPECT_EQ(ok("stop_library_watcher"), "null");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WatchedRootTest,
    ::testing::Values(RootEnd{"removed", "removed",
                              [](const fs::path& root, const fs::path&) { fs::remove_all(root); }},
                      RootEnd{"moved_away", "moved away",
                              [](const fs::path& root, const fs::path& elsewhere) {
                                fs::rename(root, elsewhere);
                              }}),
    [](const ::testing::TestParamInfo<RootEnd>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvella::host::testing
