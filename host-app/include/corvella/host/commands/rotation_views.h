// The read-only rotation and history commands. None changes any state; each builds a complete
// copy under its locks (session, then song-file map) and returns it.
#pragma once

#include "corvella/host/commands/views.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/song_file_map.h"
#include "corvella/rotation/rotation_view.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::commands {

// The engine's rotation view, unchanged.
[[nodiscard]] rotation::RotationView get_rotation(SessionState& session);

// The rotation with each occupied slot's song title and artist from the song-file map.
[[nodiscard]] RichRotationView get_rotation_rich(SessionState& session, SongFileMapState& files);

// The song file of each id given that has one (exact text match); ids without one are left out.
[[nodiscard]] SongInfoBatch get_song_info_batch(SongFileMapState& files,
                                                const std::vector<std::string>& song_ids);

// The singer's queued, playing, completed and cancelled requests, newest first by submission
// time (ties in the request map's order). The singer is not looked up, so a removed singer's
// requests are still found. Error: "Invalid singer_id: {}".
[[nodiscard]] std::expected<std::vector<HistoryEntryView>, std::string>
get_singer_history(SessionState& session, SongFileMapState& files, std::string_view singer_id);

} // namespace corvella::host::commands
