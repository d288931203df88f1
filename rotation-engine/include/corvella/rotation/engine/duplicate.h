// The duplicate rule: a song is taken when it has been performed in the show or is held by a
// request in an active state. The session's `is_song_taken` and `song_holder_name` methods
// (models/session.h) implement it; `check_duplicate` combines them.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <optional>
#include <string>

namespace corvella::rotation {

// Nothing when the song is free; otherwise the holder's name, "Unknown" when it has none.
// `ignoring` names a request that does not count as a holder.
[[nodiscard]] std::optional<std::string> check_duplicate(const Session& session, const SongId& song,
                                                         const RequestId* ignoring = nullptr);

} // namespace corvella::rotation
