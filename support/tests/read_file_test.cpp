#include "corvella/support/read_file.h"

#include "corvella/support/testing/temp_dir.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::support {
namespace {

using testing::TempDir;

TEST(ReadWholeFile, ReadsEveryByte) {
  TempDir dir;
  std::vector<std::uint8_t> big(200 * 1024 + 7);
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<std::uint8_t>(i * 31);
  }
  EXPECT_EQ(read_whole_file(dir.write("big.bin", big)), big); // several read chunks
  EXPECT_EQ(read_whole_file(dir.write("empty.bin", "")), std::vector<std::uint8_t>{});
}

TEST(ReadWholeFile, FailureNamesTheStepThePathAndTheSystemError) {
  TempDir dir;
  const auto missing = read_whole_file(dir.path() / "missing.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, FileReadError::Step::Open);
  EXPECT_EQ(missing.error().code, std::error_code(ENOENT, std::generic_category()));
  EXPECT_EQ(missing.error().message(),
            "cannot open " + (dir.path() / "missing.txt").string() + ": No such file or directory");
  const auto folder = read_whole_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().step, FileReadError::Step::Read);
  EXPECT_EQ(folder.error().message(), "cannot read " + dir.path().string() + ": Is a directory");
}

} // namespace
} // namespace corvella::support
