/*
 * Tests run_unprivileged, which runs a function returning lines of text with privileges dropped
 * and gives back those lines. When privileges cannot be dropped it gives back no value, and the
 * tests skip. Under root the function runs in a child process. There a crash or an early exit must
 * become a non-fatal test failure whose message names the signal or the exit status.
 */
#include "corvella/support/testing/unprivileged.h"

#include "corvella/support/testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvella::support::testing {
namespace {

std::vector<std::string> can_read(const std::filesystem::path& file) {
  // With no permission bits, opening the file is refused unless the process skips permission
  // checks, as root does.
  return {std::ifstream(file) ? "readable" : "refused"};
}

TEST(RunUnprivileged, PermissionBitsHoldInside) {
  OpenTempDir dir;
  const auto file = dir.write("secret.txt", "x");
  // Clearing every bit leaves the file readable only by a process that ignores permissions.
  std::filesystem::permissions(file, std::filesystem::perms::none);
  const auto lines = run_unprivileged([&] { return can_read(file); });
  if (!lines) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(*lines, std::vector<std::string>{"refused"});
}

// Only a child process can crash without taking the test program down.
class RunUnprivilegedChild : public ::testing::Test {
protected:
  void SetUp() override {
    // Without root the function runs in the test process itself, so aborting would end the whole
    // test program.
    if (::geteuid() != 0) {
      GTEST_SKIP() << "runs the code in the test process itself when not root";
    }
  }
};

TEST_F(RunUnprivilegedChild, ACrashFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      (void)run_unprivileged([]() -> std::vector<std::string> { std::abort(); }),
      "killed by signal 6");
}

TEST_F(RunUnprivilegedChild, AnExitOtherThanReturningFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      (void)run_unprivileged([]() -> std::vector<std::string> { std::_Exit(1); }),
      "exited with status 1");
}

TEST_F(RunUnprivilegedChild, GivesBackTheLinesAsNobody) {
  // The empty middle line and the last line check that lines come back as they were and in order,
  // empty ones included.
  const auto lines = run_unprivileged([] {
    return std::vector<std::string>{std::to_string(::geteuid()), "", "last"};
  });
  if (!lines) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(*lines, (std::vector<std::string>{"65534", "", "last"}));
}

} // namespace
} // namespace corvella::support::testing
