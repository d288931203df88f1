/*
 * Tests read_whole_file and read_fd_to_end against files written into a TempDir. They cover whole
 * content spread over several reads, empty files, the size limit, and reading from the current
 * offset or from the start. Failures must name the failing step, the path and the system error.
 * Each descriptor comes from open_read and is held in a UniqueFd, so it is closed when the test
 * ends.
 */
#include "corvella/support/read_file.h"

#include "corvella/support/testing/temp_dir.h"
#include "corvella/support/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvella::support {
namespace {

using testing::TempDir;

TEST(ReadWholeFile, ReadsEveryByte) {
  TempDir dir;
  // The size is not a whole number of KiB, so the last read is a partial one. The pattern i*31,
  // cut to 8 bits, makes a dropped or repeated chunk change the content.
  std::vector<std::uint8_t> big(200 * 1024 + 7);
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<std::uint8_t>(i * 31);
  }
  EXPECT_EQ(read_whole_file(dir.write("big.bin", big)), big); // several read chunks
  // An empty file gives an empty vector, not an error.
  EXPECT_EQ(read_whole_file(dir.write("empty.bin", "")), std::vector<std::uint8_t>{});
}

TEST(ReadWholeFile, FailureNamesTheStepThePathAndTheSystemError) {
  TempDir dir;
  const auto missing = read_whole_file(dir.path() / "missing.txt");
  ASSERT_FALSE(missing);
  // A missing path fails at the Open step with ENOENT. message() joins the step's verb, the path
  // and the system's error text.
  EXPECT_EQ(missing.error().step, FileReadError::Step::Open);
  EXPECT_EQ(missing.error().code, std::error_code(ENOENT, std::generic_category()));
  EXPECT_EQ(missing.error().message(),
            "cannot open " + (dir.path() / "missing.txt").string() + ": No such file or directory");
  // A directory opens read-only, but reading it fails with EISDIR, so the error is reported at the
  // Read step.
  const auto folder = read_whole_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().step, FileReadError::Step::Read);
  EXPECT_EQ(folder.error().message(), "cannot read " + dir.path().string() + ": Is a directory");
}

using Bytes = std::vector<std::uint8_t>;

// Read-only with close-on-exec. Callers check valid() before using the descriptor.
UniqueFd open_read(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(ReadFdToEnd, ReadsFromThePositionOrFromTheStart) {
  TempDir dir;
  Bytes big(150 * 1024 + 3);
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<std::uint8_t>(i * 7);
  }
  const auto file = dir.write("big.bin", big);
  const UniqueFd fd = open_read(file);
  ASSERT_TRUE(fd.valid());
  // The offset is moved to 100 first, so the two ReadFrom modes give different results.
  ASSERT_EQ(::lseek(fd.get(), 100, SEEK_SET), 100);
  EXPECT_EQ(read_fd_to_end(fd.get(), ReadFrom::Start), big);
  // Start reads the whole file but leaves the offset at 100 for the next call.
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 100) << "reading from the start keeps the position";
  // Position reads from 100 to the end and leaves the offset there, so the next call gets empty
  // bytes.
  EXPECT_EQ(read_fd_to_end(fd.get(), ReadFrom::Position), Bytes(big.begin() + 100, big.end()));
  EXPECT_EQ(read_fd_to_end(fd.get(), ReadFrom::Position), Bytes{}) << "at the end";
}

TEST(ReadFdToEnd, MoreThanTheLimitIsTooLarge) {
  TempDir dir;
  const Bytes data(64 * 1024 + 10, 0x5a); // the limit falls in the second read
  const UniqueFd fd = open_read(dir.write("data.bin", data));
  ASSERT_TRUE(fd.valid());
  // A limit equal to the size is allowed. One byte less, or a limit of 0 on a non-empty file,
  // gives TooLarge with an empty error code.
  EXPECT_EQ(read_fd_to_end(fd.get(), ReadFrom::Start, data.size()), data);
  EXPECT_EQ(read_fd_to_end(fd.get(), ReadFrom::Start, data.size() - 1),
            std::unexpected(FdReadError{FdReadError::Kind::TooLarge, {}}));
  EXPECT_EQ(read_fd_to_end(fd.get(), ReadFrom::Start, 0),
            std::unexpected(FdReadError{FdReadError::Kind::TooLarge, {}}));
}

TEST(ReadFdToEnd, AFailingReadGivesTheSystemError) {
  TempDir dir;
  const UniqueFd folder = open_read(dir.path());
  ASSERT_TRUE(folder.valid());
  const auto eisdir = std::unexpected(
      FdReadError{FdReadError::Kind::System, std::error_code(EISDIR, std::generic_category())});
  EXPECT_EQ(read_fd_to_end(folder.get(), ReadFrom::Position), eisdir);
  // A failing read stays a System error even when Start and a limit are given.
  EXPECT_EQ(read_fd_to_end(folder.get(), ReadFrom::Start, 10), eisdir);
}

} // namespace
} // namespace corvella::support
