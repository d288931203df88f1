/*
 * Tests the path helpers on string views: folder_of and file_name_of split a path at its last
 * slash, and stem_of and extension_of split a file name at its last dot, with a leading dot, "."
 * and ".." giving no extension.
 */
#include "corvella/support/file_name.h"

#include <gtest/gtest.h>
#include <string_view>

namespace corvella::support {
namespace {

TEST(FileName, SplitsAtTheLastSlashAndTheLastDot) {
  struct Case {
    std::string_view path, folder, name, stem, extension;
  };
  const Case cases[] = {
      {"lib/Artist - Title.mp3", "lib", "Artist - Title.mp3", "Artist - Title", "mp3"},
      {"/a/b.c/song.tar.gz", "/a/b.c", "song.tar.gz", "song.tar", "gz"},
      {"song", "", "song", "song", ""},
      {"lib/.mp3", "lib", ".mp3", ".mp3", ""},
      {"lib/a.", "lib", "a.", "a", ""},
      {"lib/..", "lib", "..", "..", ""},
      {"lib/.", "lib", ".", ".", ""},
      {"lib/", "lib", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
    // stem_of and extension_of get the name, not the whole path, so a dot in a folder such as b.c
    // is never seen.
    EXPECT_EQ(stem_of(c.name), c.stem) << c.path;
    EXPECT_EQ(extension_of(c.name), c.extension) << c.path;
  }
}

} // namespace
} // namespace corvella::support
