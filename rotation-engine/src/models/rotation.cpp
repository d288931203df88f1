/*
 * Looks up rounds and slots in the rotation. Rounds are addressed by their place in the list, with
 * a RoundNumber turned into a place by round_index, and new rounds are numbered by the count of
 * rounds. A pointer made of current_round and current_position marks where upcoming turns begin,
 * and find_next_slot_for_singer searches from it. find_request_slot first tries a request's
 * recorded position, then scans its recorded round.
 */
#include "corvella/rotation/models/rotation.h"

namespace corvella::rotation {

bool Rotation::singer_has_pending(const SingerId& singer) const {
  // Scans every round, including those before the pointer; only emptied slots stop counting.
  for (const Round& r : rounds) {
    if (r.has_singer(singer)) {
      return true;
    }
  }
  return false;
}

std::vector<SlotPosition> Rotation::find_singer_entries(const SingerId& singer) const {
  std::vector<SlotPosition> out;
  for (const SlotRef& ref : find_singer_slots(singer)) {
    out.push_back(position_of(ref));
  }
  return out;
}

std::vector<SlotRef> Rotation::find_singer_slots(const SingerId& singer) const {
  std::vector<SlotRef> out;
  // Results come in round order, then slot order, and include slots before the pointer.
  for (std::size_t p = 0; p < rounds.size(); ++p) {
    const Round& r = rounds[p];
    for (std::size_t i = 0; i < r.entries.size(); ++i) {
      if (contains_singer(r.entries[i], singer)) {
        out.push_back({p, i});
      }
    }
  }
  return out;
}

Round* Rotation::find_round(RoundNumber number) {
  const std::size_t p = round_index(number);
  return p < rounds.size() ? &rounds[p] : nullptr;
}

const Round* Rotation::find_round(RoundNumber number) const {
  const std::size_t p = round_index(number);
  return p < rounds.size() ? &rounds[p] : nullptr;
}

bool Rotation::can_obtain_round(RoundNumber number) const {
  // Only numbers up to kMaxNewRounds places past the existing rounds can be obtained.
  return round_index(number) < rounds.size() + kMaxNewRounds;
}

Round* Rotation::get_or_create_round(RoundNumber number) {
  if (!can_obtain_round(number)) {
    return nullptr;
  }
  const std::size_t p = round_index(number);
  while (rounds.size() <= p) {
    // Filler rounds are numbered by count, so at creation each round's number matches its place.
    rounds.push_back(Round{static_cast<RoundNumber>(rounds.size() + 1), {}});
  }
  return &rounds[p];
}

RoundNumber Rotation::find_lowest_free_round(std::span<const SingerId> singers) const {
  // No singers or no rounds gives round 1.
  if (singers.empty() || rounds.empty()) {
    return 1;
  }
  for (std::size_t p = 0; p < rounds.size(); ++p) {
    if (rounds[p].all_singers_free(singers)) {
      return static_cast<RoundNumber>(p + 1);
    }
  }
  return static_cast<RoundNumber>(rounds.size() + 1);
}

std::optional<SlotPosition> Rotation::find_next_entry_for_singer(const SingerId& singer) const {
  const auto ref = find_next_slot_for_singer(singer);
  return ref ? std::optional(position_of(*ref)) : std::nullopt;
}

std::optional<SlotRef> Rotation::find_next_slot_for_singer(const SingerId& singer) const {
  for (std::size_t p = current_round; p < rounds.size(); ++p) {
    const Round& r = rounds[p];
    // In the pointer's round the scan starts at the current position, so the slot being sung
    // counts; later rounds start at 0. E.g. with pointer (1, 2) it checks round 1 from slot 2,
    // then round 2 from slot 0.
    for (std::size_t i = p == current_round ? current_position : 0; i < r.entries.size(); ++i) {
      if (contains_singer(r.entries[i], singer)) {
        return SlotRef{p, i};
      }
    }
  }
  return std::nullopt;
}

std::optional<SlotRef> Rotation::find_request_slot(const RequestId& id,
                                                   std::optional<RoundNumber> round,
                                                   std::optional<std::size_t> position) const {
  // A request with no recorded round or position has no slot.
  if (!round || !position) {
    return std::nullopt;
  }
  const std::size_t p = round_index(*round);
  if (p >= rounds.size()) {
    return std::nullopt;
  }
  const Occupied* at = rounds[p].occupied_at(*position);
  // Fast path: the recorded position still holds this request.
  if (at != nullptr && at->request_id == id) {
    return SlotRef{p, *position};
  }
  // The request may have shifted within its round, e.g. after insert_at, so that round is scanned;
  // other rounds are not.
  if (const auto found = rounds[p].find_request(id)) {
    return SlotRef{p, *found};
  }
  return std::nullopt;
}

} // namespace corvella::rotation
