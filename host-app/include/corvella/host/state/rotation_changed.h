// The event that tells every window that the show's rotation or singers changed, so that each
// fetches them again: posted after each command that changes them succeeds, and by the audio
// thread after it completed a turn. Its payload is null.
#pragma once

namespace corvella::host {

inline constexpr const char* kRotationChangedEvent = "rotation-changed";

} // namespace corvella::host
