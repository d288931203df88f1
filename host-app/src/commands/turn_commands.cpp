#include "corvella/host/commands/turn_commands.h"

#include "commands/command_helpers.h"
#include "corvella/host/commands/announcements.h"
#include "corvella/host/commands/audio_commands.h"
#include "corvella/host/library/song_files.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvella::host::commands {

namespace {

std::optional<SongFileInfo> song_file_of(SongFileMapState& files, const rotation::SongId& id) {
  auto map = files.lock();
  const auto found = map->find(id.to_string());
  if (found == map->end()) {
    return std::nullopt;
  }
  return found->second;
}

// Resolves the turn's file against the watcher's folder (the saved setting is not read here)
// and queues it on the audio thread.
std::expected<void, std::string> queue_song_file(const SongFileInfo& file,
                                                 const std::optional<std::filesystem::path>& root,
                                                 const AudioState& audio) {
  auto path = resolve_song_filepath(file.filepath, root);
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  if (auto sent = queue_play_file(audio, std::move(*path)); !sent) {
    return std::unexpected(fmt::format("Audio thread unavailable: {}", sent.error()));
  }
  return {};
}

relay::HostMessage song_playing(const rotation::NextSinger& turn,
                                const std::optional<SongFileInfo>& file) {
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
  };
}

// The stage names of the singers, "Unknown" for an id the store does not hold.
std::vector<std::string> stage_names(const rotation::SingerStore& store,
                                     const std::vector<rotation::SingerId>& ids) {
  std::vector<std::string> names;
  names.reserve(ids.size());
  for (const rotation::SingerId& id : ids) {
    const rotation::Singer* singer = store.get(id);
    names.push_back(singer != nullptr ? singer->stage_name : std::string("Unknown"));
  }
  return names;
}

} // namespace

std::optional<rotation::NextSinger> get_next_up(SessionState& session) {
  return rotation::get_next_up(*session.lock());
}

std::optional<NowPlayingInfo> get_now_playing(SessionState& session_state,
                                              SongFileMapState& files) {
  auto session = session_state.lock();
  if (!session->is_playing) {
    return std::nullopt;
  }
  const auto playing = std::ranges::find_if(session->requests, [](const auto& entry) {
    return entry.second.status == rotation::RequestStatus::Playing;
  });
  if (playing == session->requests.end()) {
    return std::nullopt;
  }
  const rotation::Request& request = playing->second;
  const rotation::Rotation& rotation = session->rotation;
  NowPlayingInfo info;
  if (const auto slot = rotation.find_request_slot(request)) {
    const auto& held =
        std::get<rotation::Occupied>(rotation.rounds[slot->round_index].entries[slot->slot_index]);
    info.singer_names = stage_names(session->singers, held.singer_ids);
    info.round = rotation.rounds[slot->round_index].number;
    info.position = slot->slot_index;
    info.is_group = held.singer_ids.size() > 1;
  } else {
    info.singer_names = stage_names(session->singers, request.singer_ids);
    info.round = request.round.value_or(0);
    info.position = request.position.value_or(0);
    info.is_group = request.singer_ids.size() > 1;
  }
  if (const auto file = song_file_of(files, request.song_id)) {
    info.song_title = file->title;
    info.song_artist = file->artist;
    info.has_file = true;
  }
  return info;
}

std::expected<NowPlayingInfo, std::string> start_playing(SessionState& session_state,
                                                         Guarded<LocalServerState>& local_server,
                                                         AudioState& audio, SongFileMapState& files,
                                                         Guarded<LibraryWatcherState>& watcher) {
  const std::optional<std::filesystem::path> root = watcher.lock()->library_path;
  auto session = session_state.lock();
  const auto next = rotation::get_next_up(*session);
  if (!next) {
    return std::unexpected(std::string(rotation::message(rotation::AdvanceError::NoMoreSingers)));
  }
  const std::optional<SongFileInfo> file = song_file_of(files, next->song_id);
  if (file) {
    if (auto queued = queue_song_file(*file, root, audio); !queued) {
      return std::unexpected(std::move(queued.error()));
    }
  }
  const auto turn = rotation::start_playing(*session);
  if (!turn) {
    return std::unexpected(std::string(rotation::message(turn.error())));
  }
  maybe_send(local_server, song_playing(*turn, file));
  maybe_broadcast_rotation(local_server, *session);
  return now_playing(*turn, file);
}

std::expected<std::string, std::string> complete_current(SessionState& session_state,
                                                         Guarded<LocalServerState>& local_server) {
  auto session = session_state.lock();
  if (auto done = rotation::complete_current(*session); !done) {
    return std::unexpected(std::string(rotation::message(done.error())));
  }
  maybe_send(local_server, relay::host_message::SongCompleted{});
  maybe_broadcast_rotation(local_server, *session);
  const auto next = rotation::get_next_up(*session);
  if (!next) {
    return std::string("Song completed. No more singers in the rotation.");
  }
  return fmt::format("Song completed. Next up: {} (Round {}, Position {})",
                     join_singers(next->stage_names), next->round, next->position + 1);
}

} // namespace corvella::host::commands
