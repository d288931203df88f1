/*
 * Tests the three lyrics window commands against OperationLogWindows, which records each operation
 * asked of a window and fails any operation named in its failures map. The fixture starts with a
 * visible "main" window and a hidden "lyrics" window. Each test compares the recorded log to see
 * which queries, shows, focuses and hides a command issued and in what order. The parameterised
 * suite fails each operation in turn and checks that the toggle stops at the failing step and
 * returns the shell's text unchanged.
 */
#include "corvella/host/commands/lyrics_window.h"

#include "operation_log_windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvella::host {
namespace {

using commands::get_lyrics_window_visible;
using commands::set_lyrics_window_visible;
using commands::toggle_lyrics_window;

using testing::ElementsAre;

class LyricsWindowTest : public testing::Test {
protected:
  LyricsWindowTest() {
    // "main" is never targeted, so its visibility at the end of a test shows the commands touched
    // only the lyrics window.
    windows.add("main", true);
    windows.add("lyrics", false);
  }
  OperationLogWindows windows;
};

// The toggle queries first: a hidden window gets show then focus and the result true; a visible
// one gets hide only, with no focus, and the result false.
TEST_F(LyricsWindowTest, TwoTogglesShowAndFocusThenHide) {
  EXPECT_EQ(toggle_lyrics_window(windows), true);
  EXPECT_TRUE(windows.visible("lyrics"));
  EXPECT_EQ(toggle_lyrics_window(windows), false);
  EXPECT_FALSE(windows.visible("lyrics"));
  EXPECT_THAT(windows.log, ElementsAre("is_visible lyrics", "show lyrics", "focus lyrics",
                                       "is_visible lyrics", "hide lyrics"));
  EXPECT_TRUE(windows.visible("main"));
}

TEST_F(LyricsWindowTest, SetVisibleShowsAndFocusesEvenWhenAlreadyVisible) {
  // add replaces the fixture's hidden window with a visible one, and add itself logs nothing, so
  // the log below holds only the command's operations.
  windows.add("lyrics", true);
  ASSERT_TRUE(set_lyrics_window_visible(windows, true).has_value());
  // Setting visible does not query first, so show and focus are issued even though the window is
  // already shown.
  EXPECT_THAT(windows.log, ElementsAre("show lyrics", "focus lyrics"));
  ASSERT_TRUE(set_lyrics_window_visible(windows, false).has_value());
  EXPECT_FALSE(windows.visible("lyrics"));
  EXPECT_EQ(get_lyrics_window_visible(windows), false);
}

// With no window under the label, the query answers false instead of failing, and the other
// commands return "Lyrics window not found" before any operation is logged.
TEST_F(LyricsWindowTest, WithoutTheWindowOnlyTheQueryAnswers) {
  windows.remove("lyrics");
  EXPECT_EQ(get_lyrics_window_visible(windows), false);
  EXPECT_EQ(toggle_lyrics_window(windows), std::unexpected(std::string("Lyrics window not found")));
  EXPECT_EQ(set_lyrics_window_visible(windows, true),
            std::unexpected(std::string("Lyrics window not found")));
  EXPECT_EQ(set_lyrics_window_visible(windows, false),
            std::unexpected(std::string("Lyrics window not found")));
  EXPECT_TRUE(windows.log.empty());
}

// failing is the operation name as the window logs it; log is every operation expected up to and
// including the failing one; visible_after is the state left behind.
struct FailureCase {
  const char* failing;
  bool start_visible;
  std::vector<std::string> log;
  bool visible_after;
};

class LyricsWindowFailureTest : public LyricsWindowTest,
                                public testing::WithParamInterface<FailureCase> {};

// A failing operation ends the toggle with the shell's text; what was done stays done.
TEST_P(LyricsWindowFailureTest, ToggleEndsWithTheShellsText) {
  // Always replaces the fixture's window, so each case starts from its own start_visible.
  windows.add("lyrics", GetParam().start_visible);
  windows.failures[GetParam().failing] = "shell said no";
  EXPECT_EQ(toggle_lyrics_window(windows), std::unexpected(std::string("shell said no")));
  EXPECT_EQ(windows.log, GetParam().log);
  EXPECT_EQ(windows.visible("lyrics"), GetParam().visible_after);
}

// Tracing "focus": show succeeded and marked the window shown, then focus failed, so it stays
// visible; for "hide" the failed hide leaves shown unchanged at true. The test name suffix is the
// failing operation.
INSTANTIATE_TEST_SUITE_P(
    Operations, LyricsWindowFailureTest,
    testing::Values(FailureCase{"is_visible", false, {"is_visible lyrics"}, false},
                    FailureCase{"show", false, {"is_visible lyrics", "show lyrics"}, false},
                    FailureCase{"focus", false,
                                {"is_visible lyrics", "show lyrics", "focus lyrics"}, true},
                    FailureCase{"hide", true, {"is_visible lyrics", "hide lyrics"}, true}),
    [](const auto& info) { return std::string(info.param.failing); });

TEST_F(LyricsWindowTest, QueryAndSetPassOnTheShellsText) {
  windows.failures["is_visible"] = "query failed";
  EXPECT_EQ(get_lyrics_window_visible(windows), std::unexpected(std::string("query failed")));
  // Assigning replaces the whole map, so is_visible no longer fails and only focus does.
  windows.failures = {{"focus", "focus failed"}};
  EXPECT_EQ(set_lyrics_window_visible(windows, true),
            std::unexpected(std::string("focus failed")));
  EXPECT_TRUE(windows.visible("lyrics"));  // shown before the focus failed
  windows.failures = {{"hide", "hide failed"}};
  EXPECT_EQ(set_lyrics_window_visible(windows, false),
            std::unexpected(std::string("hide failed")));
}

} // namespace
} // namespace corvella::host
