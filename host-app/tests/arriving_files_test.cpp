#include "corvella/host/platform/arriving_files.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace corvella::host {
namespace {

using namespace std::chrono_literals;
using Look = ArrivingFiles::Look;
using Paths = std::vector<std::string>;

constexpr auto kSettle = 2s;
const ArrivingFiles::Clock::time_point t0{};

// A regular file as a look finds it.
Look file(ino_t inode, nlink_t links = 1, off_t size = 64, dev_t device = 1) {
  return Look{.device = device, .inode = inode, .regular = true, .links = links, .size = size};
}

// A look that finds every name as `look` says, and counts its looks.
struct Looker {
  std::optional<Look> look;
  int looks = 0;
  std::optional<Look> operator()(const std::string&) {
    ++looks;
    return look;
  }
};

TEST(ArrivingFiles, ALinkToAFileWrittenBeforeIsCompleteAtOnce) {
  ArrivingFiles files(kSettle);
  EXPECT_TRUE(files.created("linked.mp3", file(7, 2), t0));
  EXPECT_EQ(files.size(), 0U);
  EXPECT_FALSE(files.closed("linked.mp3")) << "a later close is a modification";
}

TEST(ArrivingFiles, AFileBeingWrittenIsCompleteAtItsWritersClose) {
  ArrivingFiles files(kSettle);
  EXPECT_FALSE(files.created("new.mp3", file(7), t0));
  EXPECT_EQ(files.size(), 1U);
  EXPECT_TRUE(files.closed("new.mp3"));
  EXPECT_FALSE(files.closed("new.mp3")) << "a second close is a modification";
  EXPECT_EQ(files.size(), 0U);
}

TEST(ArrivingFiles, WhatIsNoRegularFileIsNotWaitedFor) {
  ArrivingFiles files(kSettle);
  Look link = file(7);
  link.regular = false; // a symbolic link, a FIFO
  EXPECT_FALSE(files.created("link.mp3", link, t0));
  EXPECT_FALSE(files.created("gone.mp3", std::nullopt, t0));
  EXPECT_EQ(files.size(), 0U);
  EXPECT_EQ(files.next_look(), std::nullopt);
}

// A file written through O_TMPFILE is closed under "#<inode>": the names it was linked to on the
// same device are complete, in the order they were created.
TEST(ArrivingFiles, AnAnonymousCloseCompletesTheNamesOfItsFile) {
  ArrivingFiles files(kSettle);
  EXPECT_FALSE(files.created("b.mp3", file(7), t0));
  EXPECT_FALSE(files.created("a.mp3", file(7), t0));
  EXPECT_FALSE(files.created("other device.mp3", file(7, 1, 64, 2), t0));
  EXPECT_FALSE(files.created("other file.mp3", file(8), t0));
  EXPECT_EQ(files.closed_anonymous(1, 7), (Paths{"b.mp3", "a.mp3"}));
  EXPECT_EQ(files.closed_anonymous(1, 7), Paths{});
  EXPECT_EQ(files.size(), 2U);
}

// A file no writer closes (linked in from a folder that is not watched, say) is complete once it
// has stayed unchanged for the settle time; one still growing waits on; one gone is forgotten.
TEST(ArrivingFiles, AFileUnchangedForTheSettleTimeIsComplete) {
  struct Case {
    const char* name;
    std::optional<Look> at_look;
    Paths complete;
    std::size_t left;
  };
  const Case cases[] = {
      {"unchanged", file(7), {"x.mp3"}, 0}, {"grown", file(7, 1, 128), {}, 1},
      {"linked again", file(7, 2), {}, 1},  {"replaced", file(9), {}, 1},
      {"gone", std::nullopt, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrivingFiles files(kSettle);
    ASSERT_FALSE(files.created("x.mp3", file(7), t0));
    EXPECT_EQ(files.next_look(), t0 + kSettle);
    Looker looker{c.at_look};
    EXPECT_EQ(files.settled(t0 + kSettle - 1ms, std::ref(looker)), Paths{});
    EXPECT_EQ(looker.looks, 0) << "not due yet";
    EXPECT_EQ(files.settled(t0 + kSettle, std::ref(looker)), c.complete);
    EXPECT_EQ(files.size(), c.left);
    if (c.left > 0) {
      EXPECT_EQ(files.next_look(), t0 + 2 * kSettle) << "looked at again a settle time later";
      EXPECT_EQ(files.settled(t0 + 2 * kSettle, std::ref(looker)), Paths{"x.mp3"})
          << "unchanged since";
    }
  }
}

TEST(ArrivingFiles, ANameRemovedMovedAwayOrLostIsForgotten) {
  ArrivingFiles files(kSettle);
  EXPECT_FALSE(files.created("removed.mp3", file(1), t0));
  EXPECT_FALSE(files.created("kept.mp3", file(2), t0));
  files.gone("removed.mp3");
  EXPECT_FALSE(files.closed("removed.mp3"));
  EXPECT_EQ(files.size(), 1U);
  files.clear();
  EXPECT_EQ(files.size(), 0U);
  EXPECT_FALSE(files.closed("kept.mp3"));
}

// Links never closed and files whose writers never close them leave nothing behind.
TEST(ArrivingFiles, NothingStaysOnceEveryFileIsComplete) {
  ArrivingFiles files(kSettle);
  for (ino_t i = 0; i < 1000; ++i) {
    EXPECT_TRUE(files.created("linked" + std::to_string(i), file(i, 2), t0));
    EXPECT_FALSE(files.created("written" + std::to_string(i), file(1000 + i), t0 + 1ms * i));
  }
  EXPECT_EQ(files.size(), 1000U);
  const auto look = [&](const std::string& path) {
    return file(1000 + std::stoul(path.substr(7)));
  };
  EXPECT_EQ(files.settled(t0 + kSettle + 999ms, look).size(), 1000U);
  EXPECT_EQ(files.size(), 0U);
}

TEST(AnonymousInode, IsTheNumberAfterTheHash) {
  const std::pair<const char*, std::optional<ino_t>> cases[] = {
      {"#10954199", 10954199},
      {"#0", 0},
      {"#", std::nullopt},
      {"10954199", std::nullopt},
      {"#12a", std::nullopt},
      {"#-1", std::nullopt},
      {"#+1", std::nullopt},
      {"a#1", std::nullopt},
      {"#99999999999999999999999", std::nullopt},
  };
  for (const auto& [name, inode] : cases) {
    EXPECT_EQ(anonymous_inode(name), inode) << name;
  }
}

} // namespace
} // namespace corvella::host
