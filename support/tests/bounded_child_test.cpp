/*
 * Tests run_bounded's outcomes: lines come back from a child that returns normally, and nothing
 * comes back from a child that overruns its deadline, exceeds its memory ceiling, aborts or exits
 * with a nonzero status.
 */
#include "corvella/support/testing/bounded_child.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace corvella::support::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

TEST(RunBounded, GivesBackTheLinesOfTheChild) {
  EXPECT_EQ(run_bounded([] {
              return Lines{"first", "", "last"};
            }),
            std::optional(Lines{"first", "", "last"}));
  // No lines gives an empty vector, which is distinct from nothing.
  EXPECT_EQ(run_bounded([] { return Lines{}; }), std::optional(Lines{}));
}

TEST(RunBounded, AChildPastItsDeadlineIsKilledAndGivesNothing) {
  const auto start = std::chrono::steady_clock::now();
  const auto lines = run_bounded(
      [] {
        std::this_thread::sleep_for(60s);
        return Lines{"woke"};
      },
      200ms);
  EXPECT_EQ(lines, std::nullopt);
  // An elapsed time well under the 60s sleep shows the child was killed rather than awaited.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(RunBounded, AChildBeyondItsMemoryCeilingGivesNothing) {
  const auto take_256_mib = [] {
    std::vector<char> big(std::size_t{256} << 20, 'x');
    return Lines{std::to_string(big.size())};
  };
  // 256 MiB exceeds a 64 MiB ceiling, so the allocation fails and the child never returns
  // normally; under 1 GiB it fits and reports 256<<20 = 268435456 bytes.
  EXPECT_EQ(run_bounded(take_256_mib, 20s, std::uint64_t{64} << 20), std::nullopt);
  EXPECT_EQ(run_bounded(take_256_mib, 20s, std::uint64_t{1} << 30),
            std::optional(Lines{"268435456"}))
      << "under a higher ceiling the same child returns";
}

TEST(RunBounded, AChildThatEndsOtherThanByReturningGivesNothing) {
  // abort ends the child by a signal and _Exit(3) ends it with a nonzero status; both give
  // nothing.
  EXPECT_EQ(run_bounded([]() -> Lines { std::abort(); }), std::nullopt);
  EXPECT_EQ(run_bounded([]() -> Lines { std::_Exit(3); }), std::nullopt);
}

} // namespace
} // namespace corvella::support::testing
