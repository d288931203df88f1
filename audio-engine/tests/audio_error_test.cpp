/*
 * Checks AudioError's message and debug form for five error kinds, that the Io kind keeps its
 * system error code, and how the debug form escapes quotes, backslashes and control characters.
 */
#include "corvella/audio/audio_error.h"

#include <gtest/gtest.h>

namespace corvella::audio {
namespace {

// Pairs an error with the text expected from message() and from debug_string().
struct TextCase {
  AudioError error;
  std::string message;
  std::string debug;
};

TEST(AudioErrorTest, EachKindHasItsFixedText) {
  const std::vector<TextCase> cases = {
      {AudioError::io(std::make_error_code(std::errc::no_such_file_or_directory)),
       "I/O error: No such file or directory", "Io(\"No such file or directory\")"},
      {AudioError::playback("No current file to seek"), "Playback error: No current file to seek",
       "Playback(\"No current file to seek\")"},
      {AudioError::cdg("No CDG data found"), "CDG error: No CDG data found",
       "Cdg(\"No CDG data found\")"},
      {AudioError::pitch_tempo("x"), "Pitch/tempo error: x", "PitchTempo(\"x\")"},
      {AudioError::zip("invalid Zip archive"), "ZIP error: invalid Zip archive",
       "Zip(\"invalid Zip archive\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

TEST(AudioErrorTest, IoKeepsTheSystemCode) {
  const auto error = AudioError::io(std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(error.kind(), AudioErrorKind::Io);
  EXPECT_EQ(error.code(), std::make_error_code(std::errc::permission_denied));
  // A non-Io error holds an empty error code, which converts to false.
  EXPECT_FALSE(AudioError::playback("x").code());
}

TEST(AudioErrorTest, DebugFormEscapesQuotesAndControls) {
  EXPECT_EQ(AudioError::playback("a \"b\"\\\n\x01").debug_string(),
            "Playback(\"a \\\"b\\\"\\\\\\n\\u{1}\")");
}

} // namespace
} // namespace corvella::audio
