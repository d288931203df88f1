#include "corvella/rotation/engine/pause.h"

#include <optional>

namespace corvella::rotation {

// Slots are found and changed by their place in the list of rounds, never looked up again by a
// round's stored number, which a loaded session may hold out of step with its place.

namespace {

// The slot of the turn being sung: its request's slot when that lies in the pointer's round,
// else the pointer's own slot, where starting a turn puts the pointer. Nothing between turns.
std::optional<SlotRef> stage_slot(const Session& session) {
  if (!session.is_playing) {
    return std::nullopt;
  }
  const Rotation& rotation = session.rotation;
  if (const Request* playing = session.playing_request()) {
    const auto slot = rotation.find_request_slot(*playing);
    if (slot && slot->round_index == rotation.current_round) {
      return slot;
    }
  }
  return SlotRef{rotation.current_round, rotation.current_position};
}

} // namespace

void pause_singer(Session& session, const SingerId& singer, const Context& ctx) {
  Singer* s = session.singers.get_mut(singer);
  if (s == nullptr) {
    return;
  }
  s->is_paused = true;
  s->pause_expires_at = ctx.now() + kPauseLength;
}

bool unpause_singer(Session& session, const SingerId& singer) {
  Singer* s = session.singers.get_mut(singer);
  if (s == nullptr || !s->is_paused) {
    return false;
  }
  s->is_paused = false;
  s->pause_expires_at.reset();

  Rotation& rotation = session.rotation;
  // A slot at or after the pointer means the pointer's round exists.
  const auto next = rotation.find_next_slot_for_singer(singer);
  if (!next) {
    return true;
  }
  // During a turn the singer goes directly behind it, so the turn on stage is not pushed back
  // and the pointer does not pass the moved slot when that turn completes. A singer who is on
  // stage keeps their slots as they are.
  const auto stage = stage_slot(session);
  if (stage && *next == *stage) {
    return true;
  }
  const std::size_t target = stage ? stage->slot_index + 1 : rotation.current_position;
  Occupied moved = std::get<Occupied>(rotation.slot(*next));
  rotation.slot(*next) = Empty{};
  Round& current = rotation.rounds[rotation.current_round];
  const std::size_t position =
      current.insert_at(target, moved.request_id, std::move(moved.singer_ids));
  if (Request* request = session.get_request_mut(moved.request_id)) {
    request->round = round_number_at(rotation.current_round);
    request->position = position;
  }
  return true;
}

std::vector<SingerId> check_pause_expiry(Session& session, support::UtcTime now) {
  std::vector<SingerId> expired;
  for (const auto& [id, singer] : session.singers.singers()) {
    if (singer.is_pause_expired(now)) {
      expired.push_back(id);
    }
  }
  Rotation& rotation = session.rotation;
  for (const SingerId& id : expired) {
    Singer* singer = session.singers.get_mut(id);
    singer->is_paused = false;
    singer->pause_expires_at.reset();
    for (const SlotRef& at : rotation.find_singer_slots(id)) {
      Request* request = session.get_request_mut(std::get<Occupied>(rotation.slot(at)).request_id);
      if (request != nullptr &&
          (request->status == RequestStatus::Queued || request->status == RequestStatus::Playing)) {
        request->status = RequestStatus::Cancelled;
      }
      rotation.slot(at) = Empty{};
    }
  }
  return expired;
}

} // namespace corvella::rotation
