/*
 * Implements the break-track commands on the locked break-track state. Each playlist edit runs
 * under the lock, then saves the whole playlist to the database path and returns the save result.
 * play_break_track takes the track at the current index, advances the index, and hands the file to
 * play_file only after the lock is released. The completion mode and the auto-advance delay are
 * stored without saving.
 */
#include "corvella/host/commands/break_track_commands.h"

#include "corvella/catalog/break_tracks.h"
#include "corvella/host/commands/audio_commands.h"
#include "corvella/host/library/break_track_store.h"

#include <fmt/format.h>
#include <utility>

namespace corvella::host::commands {

namespace {

std::expected<void, std::string> save(const BreakTrackState& state) {
  return persist_break_track_playlist(state.db_path, state.playlist);
}

} // namespace

std::expected<std::vector<catalog::BreakTrack>, std::string>
scan_break_tracks_cmd(BreakTracks& state, const std::string& folder) {
  std::vector<catalog::SongEntry> found;
  // A failed folder walk counts as finding nothing: add_scanned_tracks then sees an empty list,
  // and the playlist is still saved.
  if (auto walked = catalog::scan_break_tracks(folder)) {
    found = std::move(*walked);
  }
  auto locked = state.lock();
  std::vector<catalog::BreakTrack> added = catalog::add_scanned_tracks(locked->playlist, found);
  // If saving fails, the scanned tracks stay added in memory but the answer is the save error.
  if (auto saved = save(*locked); !saved) {
    return std::unexpected(std::move(saved.error()));
  }
  return added;
}

catalog::BreakTrackPlaylist get_break_track_playlist(BreakTracks& state) {
  return state.lock()->playlist;
}

std::expected<void, std::string> add_break_track(BreakTracks& state, catalog::BreakTrack track) {
  auto locked = state.lock();
  (void)locked->playlist.add(std::move(track));
  return save(*locked);
}

std::expected<void, std::string> remove_break_track(BreakTracks& state, std::uint64_t index) {
  auto locked = state.lock();
  // Worked: with 3 tracks, index 3 is refused and nothing is saved, while index 2 removes the last
  // track.
  if (index >= locked->playlist.tracks.size()) {
    return std::unexpected(std::string("Index out of range"));
  }
  (void)locked->playlist.remove(static_cast<std::size_t>(index));
  return save(*locked);
}

std::expected<void, std::string> move_break_track(BreakTracks& state, std::uint64_t from,
                                                  std::uint64_t to) {
  auto locked = state.lock();
  const std::size_t count = locked->playlist.tracks.size();
  // Both indexes must be below the count for a move; otherwise nothing moves, but the playlist is
  // still saved.
  if (from < count && to < count) {
    locked->playlist.move_track(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  }
  return save(*locked);
}

std::expected<void, std::string> shuffle_break_tracks(BreakTracks& state) {
  auto locked = state.lock();
  locked->playlist.shuffle();
  return save(*locked);
}

std::expected<std::string, std::string>
play_break_track(SessionState& session, const AudioState& audio, BreakTracks& state) {
  catalog::BreakTrack track;
  {
    auto locked = state.lock();
    catalog::BreakTrackPlaylist& playlist = locked->playlist;
    // An index at or past the end means every track has been played; the index is not wrapped or
    // reset.
    if (playlist.current_index >= playlist.tracks.size()) {
      return std::unexpected(std::string("No more break tracks in playlist"));
    }
    track = playlist.tracks[playlist.current_index];
    // The index advances even if play_file then fails, so that track is skipped on the next call.
    ++playlist.current_index;
  }
  // play_file runs outside the break-track lock and takes the session and stage locks itself.
  if (auto sent = play_file(session, audio, track.filepath); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  return fmt::format("Playing break track: {} - {}", track.artist, track.title);
}

std::string get_completion_mode(BreakTracks& state) {
  return std::string(audio::to_text(state.lock()->completion_mode));
}

void set_completion_mode(BreakTracks& state, const std::string& mode) {
  audio::CompletionMode stored = audio::CompletionMode::Silence;
  // Only these two exact texts select a mode; anything else, empty text included, stores Silence.
  if (mode == "auto_crossfade_break") {
    stored = audio::CompletionMode::AutoCrossfadeBreak;
  } else if (mode == "delay_then_auto_play") {
    stored = audio::CompletionMode::DelayThenAutoPlay;
  }
  state.lock()->completion_mode = stored;
}

double get_auto_advance_delay(BreakTracks& state) {
  return state.lock()->auto_advance_delay_secs;
}

void set_auto_advance_delay(BreakTracks& state, double seconds) {
  state.lock()->auto_advance_delay_secs = seconds;
}

} // namespace corvella::host::commands
