/*
 * Checks the playback enums CompletionMode and PlaybackState. Each value must map to a fixed
 * lowercase text, the JSON writer must emit that text as a quoted string, and the reader must turn
 * it back into the same value. The reader must refuse input of another kind with a message naming
 * the enum, and a text it does not know with a message quoting that text.
 */
#include "corvella/audio/completion.h"

#include "corvella/audio/playback_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace corvella::audio {
namespace {

namespace json = support::json;

TEST(CompletionModeTest, TextsAndJsonForms) {
  const std::pair<CompletionMode, std::string_view> cases[] = {
      {CompletionMode::Silence, "silence"},
      {CompletionMode::AutoCrossfadeBreak, "auto_crossfade_break"},
      {CompletionMode::DelayThenAutoPlay, "delay_then_auto_play"},
  };
  // Each case runs all three directions, so a text changed in one place but not the others fails
  // here.
  for (const auto& [mode, text] : cases) {
    EXPECT_EQ(to_text(mode), text);
    EXPECT_EQ(json::to_json(mode), fmt::format("\"{}\"", text));
    EXPECT_EQ(json::from_json<CompletionMode>(fmt::format("\"{}\"", text)), mode);
  }
}

TEST(PlaybackStateTest, TextsAndJsonForms) {
  const std::pair<PlaybackState, std::string_view> cases[] = {
      {PlaybackState::Stopped, "stopped"},
      {PlaybackState::Playing, "playing"},
      {PlaybackState::Paused, "paused"},
  };
  for (const auto& [state, text] : cases) {
    EXPECT_EQ(to_text(state), text);
    EXPECT_EQ(json::to_json(state), fmt::format("\"{}\"", text));
    EXPECT_EQ(json::from_json<PlaybackState>(fmt::format("\"{}\"", text)), state);
  }
}

TEST(PlaybackStateTest, ReadingSomethingElseNamesTheEnum) {
  // A bare number is valid JSON but not a string, so reading it as the enum must fail.
  const auto number = json::from_json<PlaybackState>("3");
  ASSERT_FALSE(number);
  EXPECT_NE(number.error().message().find("expected enum PlaybackState"), std::string::npos)
      << number.error().message();
  // Case matters: the C++ spelling of the enumerator is refused, and only the lowercase text is
  // read.
  const auto mode = json::from_json<CompletionMode>("\"Silence\"");
  ASSERT_FALSE(mode);
  EXPECT_NE(mode.error().message().find("unknown variant `Silence`"), std::string::npos)
      << mode.error().message();
}

} // namespace
} // namespace corvella::audio
