/*
 * Builds a read-only snapshot of a session's rotation for display. get_rotation_view walks the
 * rounds in stored order and turns each entry into a view through view_of. view_of looks up the
 * slot's request and singers, and display_name gives each singer's shown name. The play pointer is
 * copied across unchanged.
 */
#include "corvella/rotation/rotation_view.h"

#include "corvella/rotation/engine/duplicate.h"

#include <fmt/format.h>

namespace corvella::rotation {
namespace {

// A singer id missing from the store shows as kUnknownSinger. A paused singer gets a suffix, so
// "Ann" is shown as "Ann [PAUSED]".
std::string display_name(const SingerStore& store, const SingerId& id) {
  const Singer* singer = store.get(id);
  if (singer == nullptr) {
    return std::string(kUnknownSinger);
  }
  return singer->is_paused ? fmt::format("{} [PAUSED]", singer->stage_name) : singer->stage_name;
}

// Any entry that is not Occupied becomes Empty. An occupied slot keeps its own singer ids even
// when the request records others.
EntryView view_of(const Session& session, const RoundEntry& entry, const Context& ctx) {
  const auto* slot = std::get_if<Occupied>(&entry);
  if (slot == nullptr) {
    return Empty{};
  }
  const Request* request = session.get_request(slot->request_id);
  OccupiedView view;
  view.request_id = slot->request_id;
  // A slot whose request the session does not hold gets a freshly drawn song id, so each call on
  // such a slot yields a different one.
  view.song_id = request != nullptr ? request->song_id : ctx.new_id<SongId>();
  view.singer_ids = slot->singer_ids;
  for (const SingerId& s : slot->singer_ids) {
    view.singer_names.push_back(display_name(session.singers, s));
  }
  // Unresolved guest names follow the singers' names and are never looked up in the store.
  if (request != nullptr) {
    view.singer_names.insert(view.singer_names.end(), request->unresolved_guests.begin(),
                             request->unresolved_guests.end());
  }
  // Guests count toward a group, so one singer plus one guest is a group.
  view.is_group = view.singer_names.size() > 1;
  return view;
}

} // namespace

RotationView get_rotation_view(const Session& session, const Context& ctx) {
  RotationView view;
  view.rounds.reserve(session.rotation.rounds.size());
  for (const Round& round : session.rotation.rounds) {
    RoundView rv{round.number, {}};
    rv.entries.reserve(round.entries.size());
    for (const RoundEntry& entry : round.entries) {
      rv.entries.push_back(view_of(session, entry, ctx));
    }
    view.rounds.push_back(std::move(rv));
  }
  // The pointer is copied as stored and is not checked against the number of rounds.
  view.current_round = session.rotation.current_round;
  view.current_position = session.rotation.current_position;
  return view;
}

} // namespace corvella::rotation
