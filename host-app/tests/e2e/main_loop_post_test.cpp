// Work handed to the GTK main loop from other threads runs on the thread that runs the loop, in
// the order it was handed over, also when that thread is not iterating the loop at the moment
// (as a test's own loop between two iterations, or the program before its loop starts).
#include "corvella/host/gtk/main_loop_post.h"
#include "page_driver.h"

#include <gtest/gtest.h>
#include <ostream>
#include <thread>
#include <vector>

namespace corvella::host {
namespace {

// One piece of work as it ran: its place in the order it was posted, and where it ran.
struct Ran {
  int index = 0;
  bool on_loops_thread = false;
  bool operator==(const Ran&) const = default;
  friend void PrintTo(const Ran& ran, std::ostream* out) {
    *out << "#" << ran.index << (ran.on_loops_thread ? " on the loop's thread" : " elsewhere");
  }
};

TEST(MainLoopPost, WorkFromAnotherThreadRunsOnTheLoopsThreadInOrder) {
  constexpr int kWorks = 200;
  const std::thread::id loops_thread = std::this_thread::get_id();
  std::vector<Ran> ran;
  // Posted while this thread waits for the poster, so the loop is not iterating meanwhile.
  std::thread poster([&] {
    for (int i = 0; i < kWorks; ++i) {
      post_to_main_loop(
          [&, i] { ran.push_back({i, std::this_thread::get_id() == loops_thread}); });
    }
  });
  poster.join();
  ASSERT_TRUE(testing_support::spin_until([&] { return ran.size() >= kWorks; }))
      << ran.size() << " of " << kWorks << " ran";
  std::vector<Ran> expected;
  for (int i = 0; i < kWorks; ++i) {
    expected.push_back({i, true});
  }
  EXPECT_EQ(ran, expected);
}

TEST(MainLoopPost, WorkPostedInsideTheLoopRunsAtOnce) {
  bool inner = false;
  bool outer = false;
  post_to_main_loop([&] {
    post_to_main_loop([&] { inner = true; });
    outer = inner; // the inner work has run already, before this line
  });
  ASSERT_TRUE(testing_support::spin_until([&] { return inner; }));
  EXPECT_TRUE(outer);
}

} // namespace
} // namespace corvella::host
