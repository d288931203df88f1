/*
 * Checks that the library path is chosen when it names an existing folder, and home when it is
 * absent, missing or a file.
 */
#include "corvella/host/shell/folder_picker_start.h"

#include "corvella/support/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace corvella::host {
namespace {

namespace fs = std::filesystem;

TEST(FolderPickerStart, OpensInTheLibraryFolderWhileItIsOneElseAtHome) {
  const support::testing::TempDir temp;
  const fs::path library = temp.path() / "Karaoke";
  // Home is never created, so a home answer does not depend on it existing.
  const fs::path home = temp.path() / "home";
  fs::create_directories(library);
  // A regular file, so a path that exists but is no folder is passed over.
  temp.write("song.zip", "not a folder");

  EXPECT_EQ(folder_picker_start(library, home), library);
  EXPECT_EQ(folder_picker_start(std::nullopt, home), home);
  EXPECT_EQ(folder_picker_start(temp.path() / "gone", home), home);
  EXPECT_EQ(folder_picker_start(temp.path() / "song.zip", home), home);
}

} // namespace
} // namespace corvella::host
