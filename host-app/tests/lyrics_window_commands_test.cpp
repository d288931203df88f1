// The lyrics window commands through the dispatcher, as the page calls them.
#include "host_fixture.h"

#include <gtest/gtest.h>

namespace corvella::host::testing {
namespace {

using LyricsWindowCommandsTest = HostFixture;

// Toggle answers the new state and also focuses the window, set answers null and ignores extra
// keys, get accepts an empty array, and the main window is never touched.
TEST_F(LyricsWindowCommandsTest, ToggleSetAndGetAnswerTheWindowsVisibility) {
  EXPECT_EQ(ok("get_lyrics_window_visible"), "false");
  EXPECT_EQ(ok("toggle_lyrics_window"), "true");
  EXPECT_TRUE(windows_.window("lyrics").visible());
  EXPECT_TRUE(windows_.window("lyrics").focused());
  EXPECT_EQ(ok("get_lyrics_window_visible"), "true");
  EXPECT_EQ(ok("toggle_lyrics_window"), "false");
  EXPECT_EQ(ok("set_lyrics_window_visible", R"({"visible":true})"), "null");
  EXPECT_EQ(ok("get_lyrics_window_visible", "[]"), "true");
  EXPECT_EQ(ok("set_lyrics_window_visible", R"({"visible":false,"extra":1})"), "null");
  EXPECT_FALSE(windows_.window("lyrics").visible());
  EXPECT_TRUE(windows_.window("main").visible());
}

TEST_F(LyricsWindowCommandsTest, VisibleMustBeABoolean) {
  // Without any arguments, the refusal names the missing key and the command.
  EXPECT_EQ(refused("set_lyrics_window_visible"),
            "invalid args `visible` for command `set_lyrics_window_visible`: command "
            "set_lyrics_window_visible missing required key visible");
  // Null, a number and a string are each refused as a type error, with the offending args printed
  // on failure; the window stays hidden throughout.
  for (const char* args : {R"({"visible":null})", R"({"visible":1})", R"({"visible":"true"})"}) {
    EXPECT_TRUE(refused("set_lyrics_window_visible", args)
                    .starts_with("invalid args `visible` for command `set_lyrics_window_visible`: "
                                 "invalid type: "))
        << args;
  }
  EXPECT_FALSE(windows_.window("lyrics").visible());
}

TEST_F(LyricsWindowCommandsTest, WithoutTheWindowOnlyTheQueryAnswers) {
  // Once the window is removed, the query answers hidden, while toggle and set are refused.
  windows_.remove_window("lyrics");
  EXPECT_EQ(ok("get_lyrics_window_visible"), "false");
  EXPECT_EQ(refused("toggle_lyrics_window"), "Lyrics window not found");
  EXPECT_EQ(refused("set_lyrics_window_visible", R"({"visible":true})"),
            "Lyrics window not found");
}

TEST_F(LyricsWindowCommandsTest, ShellFailuresReachThePageUnchanged) {
  // The fake window's failure text becomes the refusal itself, for the query as well as both
  // changing commands.
  windows_.window("lyrics").fail_with("window is busy");
  EXPECT_EQ(refused("toggle_lyrics_window"), "window is busy");
  EXPECT_EQ(refused("get_lyrics_window_visible"), "window is busy");
  EXPECT_EQ(refused("set_lyrics_window_visible", R"({"visible":false})"), "window is busy");
}

} // namespace
} // namespace corvella::host::testing
