/*
 * Gives a completion mode's enum name as text.
 */
#include "corvella/audio/completion.h"

namespace corvella::audio {

std::string_view to_text(CompletionMode mode) {
  return support::json::enum_name(mode);
}

} // namespace corvella::audio
