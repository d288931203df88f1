/*
 * Runs the show's turns: it reports who is next and what is on stage, starts the next turn and
 * ends the current one. Starting and ending first check, through check_decided_on, the turn the
 * caller decided on against the session and the stage. They then act on the rotation and tell the
 * relay, all under one session lock. A turn's song is looked up in the song file map by song id;
 * when there is no entry the turn still starts, with no audio queued. The audio thread's mark of
 * an unplayed turn decides whether ending a turn completes it or cancels it.
 */
#include "corvella/host/commands/turn_commands.h"

#include "commands/command_helpers.h"
#include "corvella/host/commands/announcements.h"
#include "corvella/host/commands/audio_commands.h"
#include "corvella/host/library/song_files.h"
#include "corvella/host/state/turn_on_stage.h"

#include <fmt/format.h>

namespace corvella::host::commands {

namespace {

// Copies the entry out so the song file map's lock is released on return; the callers here hold
// the session lock while calling it.
std::optional<SongFileInfo> song_file_of(SongFileMapState& files, const rotation::SongId& id) {
  auto map = files.lock();
  const auto found = map->find(id.to_string());
  if (found == map->end()) {
    return std::nullopt;
  }
  return found->second;
}

// Resolves the turn's file against the watcher's folder (the saved setting is not read here)
// and queues it on the audio thread. REQUIRES: `session` is the locked session.
std::expected<void, std::string> queue_song_file(const SongFileInfo& file,
                                                 const std::optional<std::filesystem::path>& root,
                                                 const AudioState& audio,
                                                 const rotation::Session& session,
                                                 const rotation::RequestId& turn) {
  // A resolution error is returned with its own text, while a failed send is wrapped by
  // audio_unavailable.
  auto path = resolve_song_filepath(file.filepath, root);
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  if (auto sent = queue_play_file(audio, session, std::move(*path), turn); !sent) {
    return std::unexpected(audio_unavailable(sent.error()));
  }
  return {};
}

relay::HostMessage song_playing(const rotation::NextSinger& turn,
                                const std::optional<SongFileInfo>& file) {
  // With no song file the title sent to the relay is "Unknown", while now_playing leaves it empty
  // and sets has_file to false.
  return relay::host_message::SongPlaying{
      .singer_name = join_singers(turn.stage_names),
      .song_title = file ? file->title : std::string("Unknown"),
      .round = turn.round,
  };
}

NowPlayingInfo now_playing(const rotation::NextSinger& turn,
                           const std::optional<SongFileInfo>& file) {
  return NowPlayingInfo{
      .singer_names = turn.stage_names,
      .song_title = file ? file->title : std::string(),
      .song_artist = file ? file->artist : std::string(),
      .round = turn.round,
      .position = turn.position,
      .is_group = turn.is_group,
      .has_file = file.has_value(),
      .request_id = turn.request_id,
  };
}

// The turn of the playing request: its slot's singers, round and place while it still has a slot,
// else the singers, round and place the request recorded.
rotation::NextSinger playing_turn(const rotation::Session& session,
                                  const rotation::Request& request) {
  const rotation::Rotation& rotation = session.rotation;
  rotation::NextSinger turn;
  turn.request_id = request.id;
  turn.song_id = request.song_id;
  if (const auto slot = rotation.find_request_slot(request)) {
    // A slot found for the request is read as Occupied; std::get would throw if it held anything
    // else.
    const auto& held =
        std::get<rotation::Occupied>(rotation.rounds[slot->round_index].entries[slot->slot_index]);
    const rotation::SlotPosition at = rotation.position_of(*slot);
    turn.singer_ids = held.singer_ids;
    turn.round = at.round;
    turn.position = at.position;
  } else {
    turn.singer_ids = request.singer_ids;
    // A request with no recorded round or place reports 0 for it.
    turn.round = request.round.value_or(0);
    turn.position = request.position.value_or(0);
  }
  turn.stage_names = session.singers.stage_names(turn.singer_ids);
  // A group is any turn with more than one singer.
  turn.is_group = turn.singer_ids.size() > 1;
  return turn;
}

// Ends the turn on stage: sung, or not sung when its song could not be played (which uses up
// the audio thread's mark of that turn).
std::expected<void, rotation::AdvanceError> end_turn(rotation::Session& session,
                                                     const AudioState& audio) {
  const rotation::Request* playing = session.playing_request();
  // The mark stays locked while the turn is ended, so the audio thread cannot change it meanwhile.
  auto unplayed = audio.unplayed_turn->lock();
  // Only a mark naming the request now playing counts. Any other mark, or none, ends the turn as
  // sung.
  if (playing != nullptr && *unplayed == playing->id) {
    *unplayed = std::nullopt;
    // The mark is cleared so that it counts once.
    return rotation::cancel_current(session);
  }
  return rotation::complete_current(session);
}

} // namespace

std::optional<rotation::NextSinger> get_next_up(SessionState& session) {
  return rotation::get_next_up(*session.lock());
}

std::optional<NowPlayingInfo> get_now_playing(SessionState& session_state,
                                              SongFileMapState& files) {
  auto session = session_state.lock();
  // No request on stage means no now-playing info.
  const rotation::Request* playing = turn_on_stage(*session);
  if (playing == nullptr) {
    return std::nullopt;
  }
  return now_playing(playing_turn(*session, *playing), song_file_of(files, playing->song_id));
}

std::expected<NowPlayingInfo, std::string> start_playing(SessionState& session_state,
                                                         Guarded<LocalServerState>& local_server,
                                                         AudioState& audio, SongFileMapState& files,
                                                         Guarded<LibraryWatcherState>& watcher,
                                                         const DecidedOn& seen) {
  // The folder is read under the watcher lock, which is released at the end of this statement,
  // before the session is locked.
  const std::optional<std::filesystem::path> root = watcher.lock()->library_path;
  auto session = session_state.lock();
  // A failed check is returned with its text, and nothing changes.
  if (auto current = check_decided_on(*session, *audio.stage->lock(), seen); !current) {
    return std::unexpected(std::move(current.error()));
  }
  const auto next = rotation::get_next_up(*session);
  if (!next) {
    return std::unexpected(std::string(rotation::message(rotation::AdvanceError::NoMoreSingers)));
  }
  // The file is queued before the rotation moves on, so a file that cannot be resolved or queued
  // leaves the rotation as it was.
  const std::optional<SongFileInfo> file = song_file_of(files, next->song_id);
  if (file) {
    if (auto queued = queue_song_file(*file, root, audio, *session, next->request_id); !queued) {
      return std::unexpected(std::move(queued.error()));
    }
  }
  // The turn the rotation reports having started is what the announcements and the answer are
  // built from.
  const auto turn = rotation::start_playing(*session);
  if (!turn) {
    return std::unexpected(std::string(rotation::message(turn.error())));
  }
  // The relay hears which song started before it gets the new rotation.
  maybe_send(local_server, song_playing(*turn, file));
  maybe_broadcast_rotation(local_server, *session);
  return now_playing(*turn, file);
}

std::expected<std::string, std::string> complete_current(SessionState& session_state,
                                                         Guarded<LocalServerState>& local_server,
                                                         const AudioState& audio,
                                                         const DecidedOn& seen) {
  auto session = session_state.lock();
  if (auto current = check_decided_on(*session, *audio.stage->lock(), seen); !current) {
    return std::unexpected(std::move(current.error()));
  }
  if (auto done = end_turn(*session, audio); !done) {
    return std::unexpected(std::string(rotation::message(done.error())));
  }
  maybe_send(local_server, relay::host_message::SongCompleted{});
  maybe_broadcast_rotation(local_server, *session);
  const auto next = rotation::get_next_up(*session);
  if (!next) {
    return std::string("Song completed. No more singers in the rotation.");
  }
  // Positions count from 0 here and are shown from 1, so position 2 reads "Position 3".
  return fmt::format("Song completed. Next up: {} (Round {}, Position {})",
                     join_singers(next->stage_names), next->round, next->position + 1);
}

} // namespace corvella::host::commands
