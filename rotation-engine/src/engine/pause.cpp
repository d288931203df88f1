#include "corvella/rotation/engine/pause.h"

namespace corvella::rotation {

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
  const auto next = rotation.find_next_entry_for_singer(singer);
  Round* from = next ? rotation.find_round(next->round) : nullptr;
  const Occupied* slot = from != nullptr ? from->occupied_at(next->position) : nullptr;
  // A slot at or after the pointer means the pointer's round exists.
  if (slot == nullptr || rotation.current_round >= rotation.rounds.size()) {
    return true;
  }
  Occupied moved = *slot;
  from->remove_at(next->position);
  Round& current = rotation.rounds[rotation.current_round];
  const std::size_t position =
      current.insert_at(rotation.current_position, moved.request_id, std::move(moved.singer_ids));
  if (Request* request = session.get_request_mut(moved.request_id)) {
    request->round = current.number;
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
    for (const SlotPosition& at : rotation.find_singer_entries(id)) {
      Round* round = rotation.find_round(at.round);
      const Occupied* slot = round != nullptr ? round->occupied_at(at.position) : nullptr;
      if (slot == nullptr) {
        continue;
      }
      Request* request = session.get_request_mut(slot->request_id);
      if (request != nullptr &&
          (request->status == RequestStatus::Queued || request->status == RequestStatus::Playing)) {
        request->status = RequestStatus::Cancelled;
      }
      round->remove_at(at.position);
    }
  }
  return expired;
}

} // namespace corvella::rotation
