#include "corvella/rotation/engine/advance.h"

#include "corvella/rotation/engine/duplicate.h"

#include <algorithm>

namespace corvella::rotation {

std::string_view message(AdvanceError error) {
  switch (error) {
  case AdvanceError::NoSingerPlaying:
    return "no singer is currently playing";
  case AdvanceError::NoMoreSingers:
    return "no more singers in the rotation";
  }
  return {};
}

namespace {

// A slot can be sung unless every one of its singers is known and paused. With an empty store
// any slot with singers can be sung.
bool has_available_singer(const SingerStore& store, const std::vector<SingerId>& singers) {
  if (store.empty()) {
    return !singers.empty();
  }
  return std::ranges::any_of(singers, [&](const SingerId& s) {
    const Singer* singer = store.get(s);
    return singer == nullptr || !singer->is_paused;
  });
}

std::optional<NextSinger> offer(const Session& session, const Round& round, std::size_t index,
                                const Context& ctx) {
  const Occupied* slot = round.occupied_at(index);
  if (slot == nullptr || !has_available_singer(session.singers, slot->singer_ids)) {
    return std::nullopt;
  }
  const Request* request = session.get_request(slot->request_id);
  if (request != nullptr && request->status != RequestStatus::Queued &&
      request->status != RequestStatus::Playing) {
    return std::nullopt;
  }
  NextSinger next;
  next.request_id = slot->request_id;
  next.song_id = request != nullptr ? request->song_id : ctx.new_id<SongId>();
  next.singer_ids = slot->singer_ids;
  next.stage_names = session.singers.stage_names(slot->singer_ids);
  next.round = round.number;
  next.position = index;
  next.is_group = slot->singer_ids.size() > 1;
  return next;
}

// The next turn and the place of its round in the list, which the pointer takes: a loaded
// round's number may disagree with its place.
struct NextUp {
  NextSinger next;
  std::size_t round_index = 0;
};

std::optional<NextUp> find_next_up(const Session& session, const Context& ctx) {
  const Rotation& rotation = session.rotation;
  for (std::size_t p = rotation.current_round; p < rotation.rounds.size(); ++p) {
    const Round& round = rotation.rounds[p];
    const std::size_t first = p == rotation.current_round ? rotation.current_position : 0;
    for (std::size_t i = first; i < round.entries.size(); ++i) {
      if (auto next = offer(session, round, i, ctx)) {
        return NextUp{std::move(*next), p};
      }
    }
  }
  return std::nullopt;
}

// Vacates the slot of the request leaving the stage and moves the pointer past it, when the
// request records a round that exists; the session is no longer playing.
void leave_stage(Session& session, const Request& request) {
  Rotation& rotation = session.rotation;
  if (request.round && request.position && rotation.find_round(*request.round) != nullptr) {
    const std::size_t round_at = round_index(*request.round);
    std::size_t p = *request.position;
    if (const auto slot = rotation.find_request_slot(request)) {
      rotation.slot(*slot) = Empty{};
      p = slot->slot_index;
    }
    const std::size_t count = rotation.rounds[round_at].entries.size();
    if (p >= count || p + 1 >= count) { // the first test also guards p + 1 from wrapping
      rotation.current_round = round_at + 1;
      rotation.current_position = 0;
    } else {
      rotation.current_position = p + 1;
    }
  }
  session.is_playing = false;
}

} // namespace

std::optional<NextSinger> get_next_up(const Session& session, const Context& ctx) {
  auto found = find_next_up(session, ctx);
  return found ? std::optional(std::move(found->next)) : std::nullopt;
}

std::expected<NextSinger, AdvanceError> start_playing(Session& session, const Context& ctx) {
  auto found = find_next_up(session, ctx);
  if (!found) {
    return std::unexpected(AdvanceError::NoMoreSingers);
  }
  const NextSinger& next = found->next;
  if (Request* request = session.get_request_mut(next.request_id)) {
    request->status = RequestStatus::Playing;
  }
  session.rotation.current_round = found->round_index;
  session.rotation.current_position = next.position;
  session.is_playing = true;
  return next;
}

std::expected<void, AdvanceError> complete_current(Session& session, const Context& ctx) {
  Request* playing = session.playing_request();
  if (playing == nullptr) {
    return std::unexpected(AdvanceError::NoSingerPlaying);
  }
  playing->status = RequestStatus::Completed;
  session.performed_log.add(playing->song_id, playing->singer_ids, ctx.clock);
  leave_stage(session, *playing);
  return {};
}

std::expected<void, AdvanceError> cancel_current(Session& session) {
  Request* playing = session.playing_request();
  if (playing == nullptr) {
    return std::unexpected(AdvanceError::NoSingerPlaying);
  }
  playing->status = RequestStatus::Cancelled;
  leave_stage(session, *playing);
  return {};
}

} // namespace corvella::rotation
