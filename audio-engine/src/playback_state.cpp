/*
 * Gives the text name of a playback state through the JSON support's enum naming.
 */
#include "corvella/audio/playback_state.h"

namespace corvella::audio {

std::string_view to_text(PlaybackState state) {
  return support::json::enum_name(state);
}

} // namespace corvella::audio
