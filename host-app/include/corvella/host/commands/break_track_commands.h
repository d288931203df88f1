// The break-music commands, over the playlist in `BreakTrackState` (saved to the catalog after
// every edit), and the two end-of-song settings, which are only stored and answered. Each
// command holds the state's lock for its whole run, except that a scan walks the folder first;
// that lock is never held with another shared one (a track is played after it is released). The
// scan runs as a task of the asynchronous runtime, so a big folder keeps no other call waiting
// (only the other break-music commands, while its append and save hold the lock); the rest run on
// the main thread.
#pragma once

#include "corvella/catalog/break_track_playlist.h"
#include "corvella/host/state/audio_state.h"
#include "corvella/host/state/break_track_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/session_state.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace corvella::host::commands {

using BreakTracks = Guarded<BreakTrackState>;

// Appends the music files below `folder` that the playlist does not hold yet, saves, and
// answers the tracks added (in walk order). A missing or unreadable folder adds nothing. The
// appended tracks stay in memory when the save fails; its error text is the answer then.
// Linear in the number of files and tracks. Any thread.
[[nodiscard]] std::expected<std::vector<catalog::BreakTrack>, std::string>
scan_break_tracks_cmd(BreakTracks& state, const std::string& folder);

[[nodiscard]] catalog::BreakTrackPlaylist get_break_track_playlist(BreakTracks& state);

// Appends the track (unless its path is listed) and saves.
[[nodiscard]] std::expected<void, std::string> add_break_track(BreakTracks& state,
                                                               catalog::BreakTrack track);

// Removes the track at `index` and saves. A cursor past it moves back one; a cursor on it then
// names the following track. Error: "Index out of range" (nothing changed or saved).
[[nodiscard]] std::expected<void, std::string> remove_break_track(BreakTracks& state,
                                                                  std::uint64_t index);

// Moves a track (nothing when an index is out of range or they are equal) and saves in every
// case. The cursor keeps its number.
[[nodiscard]] std::expected<void, std::string>
move_break_track(BreakTracks& state, std::uint64_t from, std::uint64_t to);

// The track due next goes first, the rest in a random order; cursor 0, shuffle on; saves.
[[nodiscard]] std::expected<void, std::string> shuffle_break_tracks(BreakTracks& state);

// Queues the track under the cursor on the audio thread, moving the cursor past it first:
// "Playing break track: {artist} - {title}". The stage is then playing it, for the turn on stage
// (or none between turns): its end ends only that turn. Errors: "No more break tracks in
// playlist" (nothing changed), "sending on a closed channel" (the cursor has moved).
[[nodiscard]] std::expected<std::string, std::string>
play_break_track(SessionState& session, const AudioState& audio, BreakTracks& state);

// "silence", "auto_crossfade_break" or "delay_then_auto_play".
[[nodiscard]] std::string get_completion_mode(BreakTracks& state);
// Exactly "auto_crossfade_break" or "delay_then_auto_play" store that mode; any other text
// stores silence.
void set_completion_mode(BreakTracks& state, const std::string& mode);

[[nodiscard]] double get_auto_advance_delay(BreakTracks& state);
// Stored as given, without a range check.
void set_auto_advance_delay(BreakTracks& state, double seconds);

} // namespace corvella::host::commands
