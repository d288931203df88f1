#include "corvella/catalog/path_rebase.h"

#include "corvella/catalog/statement.h"
#include "import_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvella::catalog::testing {
namespace {

TEST(RebasePath, LeadsToTheSameFileFromTheNewFolder) {
  struct Case {
    const char* stored;
    const char* from;
    const char* to;
    const char* rebased;
  };
  const Case cases[] = {
      // Another folder: a relative path becomes the full one.
      {"Pop/a.mp3", "/m/lib1", "/m/lib2", "/m/lib1/Pop/a.mp3"},
      // A full path under the new folder becomes relative to it.
      {"/m/lib2/b.mp3", "/m/lib1", "/m/lib2", "b.mp3"},
      // A full path outside both stays.
      {"/elsewhere/c.mp3", "/m/lib1", "/m/lib2", "/elsewhere/c.mp3"},
      // From a subfolder to its parent, and back.
      {"x.mp3", "/m/lib/sub", "/m/lib", "sub/x.mp3"},
      {"sub/x.mp3", "/m/lib", "/m/lib/sub", "x.mp3"},
      {"y.mp3", "/m/lib", "/m/lib/sub", "/m/lib/y.mp3"},
      // A trailing separator on either folder changes nothing.
      {"x.mp3", "/m/lib/sub/", "/m/lib/", "sub/x.mp3"},
      // The library folder that is itself the song file.
      {"", "/m/song.mp3", "/m", "song.mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathRebase(c.from, c.to)(c.stored), c.rebased)
        << c.stored << " from " << c.from << " to " << c.to;
  }
}

TEST(RebasePath, EntriesKeepTheirCdgPartnerBesideThem) {
  std::vector<SongEntry> entries = {entry("A", "One", "", "sub/one.mp3"),
                                    entry("B", "Two", "", "two.mp4")};
  entries[0].cdg_path = "sub/one.cdg";
  PathRebase rebase("/m/lib", "/m/other");
  for (SongEntry& e : entries) {
    rebase.rebase(e);
  }
  EXPECT_EQ(entries[0].filepath, "/m/lib/sub/one.mp3");
  EXPECT_EQ(entries[0].cdg_path, std::optional<std::string>("/m/lib/sub/one.cdg"));
  EXPECT_EQ(entries[1].filepath, "/m/lib/two.mp4");
  EXPECT_EQ(entries[1].cdg_path, std::nullopt);
}

} // namespace
} // namespace corvella::catalog::testing
