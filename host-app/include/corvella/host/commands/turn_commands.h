// The turn commands: who sings next, start the next turn (its file to the audio thread, the
// request to playing, the relay told), and finish the turn being sung. A caller may say what it
// decided on (decided_on.h): the turn on stage (the one it ends, or none when it starts between
// turns) and the stage's playback. An advance decided on a state that is gone is then refused
// with "The turn on stage has changed" or "The playback on stage has changed", and changes
// nothing: in particular no window ends a turn on a song seen over while that turn's song plays.
// Main thread; the check and the change are made under one hold of the session lock.
#pragma once

#include "corvella/host/commands/decided_on.h"
#include "corvella/host/state/audio_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_watcher_state.h"
#include "corvella/host/state/local_server_state.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/song_file_map.h"
#include "corvella/rotation/engine/advance.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace corvella::host::commands {

// The turn that "start_playing" started.
struct NowPlayingInfo {
  std::vector<std::string> singer_names;
  std::string song_title;     // empty when the request has no song file
  std::string song_artist;    // empty when the request has no song file
  std::uint64_t round = 0;    // from 1
  std::uint64_t position = 0; // slot index, from 0
  bool is_group = false;
  bool has_file = false; // the file went to the audio thread
  // The turn's request: what a caller names when it ends the turn.
  rotation::RequestId request_id = rotation::RequestId::nil();
  friend bool operator==(const NowPlayingInfo&, const NowPlayingInfo&) = default;
};

// The next turn, or nothing; changes nothing.
[[nodiscard]] std::optional<rotation::NextSinger> get_next_up(SessionState& session);

// The turn being sung, as "start_playing" answered it when it started (its slot's singers and
// place now, its song file): nothing between turns. A turn whose song has ended with
// auto-advance off is still being sung until it is completed.
[[nodiscard]] std::optional<NowPlayingInfo> get_now_playing(SessionState& session,
                                                            SongFileMapState& files);

// Starts the next turn. With a song file, resolves it against the watcher's folder only and
// queues it on the audio thread before the engine starts the turn; the stage is then playing it.
// The session stays locked from choosing the turn to starting it, so an auto-advance cannot start
// another turn in between. Decided between turns (`seen.between_turns`) while a turn is on stage
// (another caller has started it), the start is refused and that turn's song is not started
// over. Errors: those of `check_decided_on`, "no more singers in the rotation", the two path
// texts, "Audio thread unavailable: {}", an advance error text.
[[nodiscard]] std::expected<NowPlayingInfo, std::string>
start_playing(SessionState& session, Guarded<LocalServerState>& local_server, AudioState& audio,
              SongFileMapState& files, Guarded<LibraryWatcherState>& watcher,
              const DecidedOn& seen = {});

// Ends the playing turn, tells the relay, and names who is next:
// "Song completed. Next up: {} (Round {}, Position {})" (position from 1) or
// "Song completed. No more singers in the rotation.". Error: "no singer is currently playing".
// A turn whose song the audio thread could not play ends not sung (cancelled, not logged as
// performed); any other is completed. Either way the pointer moves past it, and the playback is
// left as it is. With `seen.request_id`, only that turn is ended: once it is no longer on stage
// (ended already, by another caller or the audio thread) the call is refused; with
// `seen.playback`, only while the stage's playback is still the one seen (a Play decided on a
// song that was over is refused once the turn's song plays). Errors: those of
// `check_decided_on`, "no singer is currently playing".
[[nodiscard]] std::expected<std::string, std::string>
complete_current(SessionState& session, Guarded<LocalServerState>& local_server,
                 const AudioState& audio, const DecidedOn& seen = {});

} // namespace corvella::host::commands

template <> struct corvella::support::json::Record<corvella::host::commands::NowPlayingInfo> {
  using V = corvella::host::commands::NowPlayingInfo;
  static constexpr std::string_view name = "NowPlayingInfo";
  static constexpr auto fields =
      std::make_tuple(field("singer_names", &V::singer_names), field("song_title", &V::song_title),
                      field("song_artist", &V::song_artist), field("round", &V::round),
                      field("position", &V::position), field("is_group", &V::is_group),
                      field("has_file", &V::has_file), field("request_id", &V::request_id));
};
