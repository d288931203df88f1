/*
 * Builds the read-only views the host's screens ask for: the rotation as the rotation library
 * reports it, the same rotation with each occupied slot joined to its song's title and artist,
 * song details for a list of ids, and one singer's request history. Songs are looked up in the
 * song file map by the text form of the song id. Functions that need both locks take the session's
 * first and the song file map's second, and hold both while they copy out, so each result is a
 * snapshot of one moment.
 */
#include "corvella/host/commands/rotation_views.h"

#include "commands/command_helpers.h"
#include "corvella/support/time.h"

#include <algorithm>

namespace corvella::host::commands {

namespace {

using rotation::RequestStatus;

// Title shown for a song id with no entry in the song file map; its artist is then left empty.
constexpr const char* kUnknownSong = "Unknown Song";

struct TitleArtist {
  std::string title;
  std::string artist;
};

TitleArtist song_of(const SongFileMap& files, const std::string& song_id) {
  const auto found = files.find(song_id);
  if (found == files.end()) {
    return {kUnknownSong, {}};
  }
  return {found->second.title, found->second.artist};
}

std::vector<std::string> id_texts(const std::vector<rotation::SingerId>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    out.push_back(id.to_string());
  }
  return out;
}

// An empty slot maps to an empty entry. An occupied one carries its ids as text, the song's title
// and artist (or the unknown-song title) and the slot's singers.
RichEntryView rich_entry(const rotation::EntryView& entry, const SongFileMap& files) {
  const auto* slot = std::get_if<rotation::OccupiedView>(&entry);
  if (slot == nullptr) {
    return RichEmptyEntry{};
  }
  // The id text is made once, used for the lookup and then moved into the entry.
  std::string song_id = slot->song_id.to_string();
  TitleArtist song = song_of(files, song_id);
  return RichOccupiedEntry{
      .request_id = slot->request_id.to_string(),
      .song_id = std::move(song_id),
      .song_title = std::move(song.title),
      .song_artist = std::move(song.artist),
      .singer_ids = id_texts(slot->singer_ids),
      .singer_names = slot->singer_names,
      .is_group = slot->is_group,
  };
}

// Of the statuses the commands know, PendingApproval, PendingResolution, Modified and Rejected are
// left out, so a history lists only requests that reached the queue.
bool shows_in_history(RequestStatus status) {
  return status == RequestStatus::Queued || status == RequestStatus::Playing ||
         status == RequestStatus::Completed || status == RequestStatus::Cancelled;
}

// The submission time is written as RFC 3339 text with a numeric UTC offset.
HistoryEntryView history_entry(const rotation::Request& request, const SongFileMap& files) {
  std::string song_id = request.song_id.to_string();
  TitleArtist song = song_of(files, song_id);
  return HistoryEntryView{
      .request_id = request.id.to_string(),
      .song_id = std::move(song_id),
      .song_title = std::move(song.title),
      .song_artist = std::move(song.artist),
      .status = std::string(rotation::status_text(request.status)),
      .submitted_at =
          support::format_rfc3339(request.submitted_at, support::UtcSuffix::NumericOffset),
  };
}

} // namespace

rotation::RotationView get_rotation(SessionState& session) {
  return rotation::get_rotation_view(*session.lock());
}

RichRotationView get_rotation_rich(SessionState& session_state, SongFileMapState& files_state) {
  auto session = session_state.lock();
  auto files = files_state.lock();
  const rotation::RotationView view = rotation::get_rotation_view(*session);
  // The round and position the rotation is at are copied unchanged; only the rounds are rebuilt.
  RichRotationView rich{
      .rounds = {}, .current_round = view.current_round, .current_position = view.current_position};
  rich.rounds.reserve(view.rounds.size());
  for (const auto& round : view.rounds) {
    RichRoundView out{.number = round.number, .entries = {}};
    out.entries.reserve(round.entries.size());
    for (const auto& entry : round.entries) {
      out.entries.push_back(rich_entry(entry, *files));
    }
    rich.rounds.push_back(std::move(out));
  }
  return rich;
}

// Ids with no song file are left out rather than answered with an error, so the batch can be
// smaller than the list. An id given twice gives one entry, and an empty list gives an empty
// batch.
SongInfoBatch get_song_info_batch(SongFileMapState& files_state,
                                  const std::vector<std::string>& song_ids) {
  auto files = files_state.lock();
  SongInfoBatch batch;
  for (const auto& id : song_ids) {
    const auto found = files->find(id);
    if (found != files->end()) {
      const SongFileInfo& info = found->second;
      batch.insert_or_assign(id, SongInfoView{info.filepath, info.title, info.artist});
    }
  }
  return batch;
}

std::expected<std::vector<HistoryEntryView>, std::string>
get_singer_history(SessionState& session_state, SongFileMapState& files_state,
                   std::string_view singer_id) {
  // A malformed id is answered before either lock is taken.
  const auto singer = parse_singer_id(singer_id);
  if (!singer) {
    return std::unexpected(singer.error());
  }
  auto session = session_state.lock();
  auto files = files_state.lock();
  // These pointers into the session's requests stay valid because the session lock is held until
  // the views are built.
  std::vector<const rotation::Request*> kept;
  for (const auto& [id, request] : session->requests) {
    if (shows_in_history(request.status) && lists_singer(request, *singer)) {
      kept.push_back(&request);
    }
  }
  // Newest first by the time itself: the texts do not order by time when the fraction differs.
  std::ranges::stable_sort(kept, std::ranges::greater{}, &rotation::Request::submitted_at);
  std::vector<HistoryEntryView> history;
  history.reserve(kept.size());
  for (const rotation::Request* request : kept) {
    history.push_back(history_entry(*request, *files));
  }
  return history;
}

} // namespace corvella::host::commands
