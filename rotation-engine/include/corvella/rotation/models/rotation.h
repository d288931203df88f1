// The running order of the show: numbered rounds of slots and the play pointer.
//
// Invariants: the round at index i has number i + 1; rounds are only appended, never removed.
// `current_round` indexes `rounds` and may equal its size (the pointer stands after the last
// round); `current_position` is the first slot the next-up search considers in that round.
// Rounds are created on demand, but never more than `kMaxNewRounds` past the last one at a time,
// so no number taken from a caller or a file can make the rotation allocate without bound.
// Plain value; not synchronised (it lives in the session, which its owner guards).
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/request.h"
#include "corvella/rotation/models/round.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/support/json_codec.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace corvella::rotation {

// A slot named by its round's number and its index in that round.
struct SlotPosition {
  RoundNumber round = 0;
  std::size_t position = 0;
  friend bool operator==(const SlotPosition&, const SlotPosition&) = default;
};

// A slot named by list indices: the round's place in `rounds` and the slot's index.
struct SlotRef {
  std::size_t round_index = 0;
  std::size_t slot_index = 0;
  friend bool operator==(const SlotRef&, const SlotRef&) = default;
};

struct Rotation {
  // The most rounds that one call may create past the last existing round. The engine's own
  // paths need at most two (the next new round; a late arrival in the round after the one being
  // played while the pointer stands past the last round); one more keeps a direct request for
  // round 3 of an empty rotation working.
  static constexpr std::size_t kMaxNewRounds = 3;

  std::vector<Round> rounds;
  std::size_t current_round = 0;
  std::size_t current_position = 0;

  // True when any occupied slot of any round lists the singer, whatever its request's state.
  [[nodiscard]] bool singer_has_pending(const SingerId& singer) const;
  // Every occupied slot listing the singer, in round and slot order, named by round number.
  [[nodiscard]] std::vector<SlotPosition> find_singer_entries(const SingerId& singer) const;
  // The same slots named by list indices, which stay right when a loaded round's number
  // disagrees with its place.
  [[nodiscard]] std::vector<SlotRef> find_singer_slots(const SingerId& singer) const;

  // The existing round with that number (0 addresses round 1), or null.
  [[nodiscard]] Round* find_round(RoundNumber number);
  [[nodiscard]] const Round* find_round(RoundNumber number) const;
  // Whether `get_or_create_round` can reach the number within `kMaxNewRounds`.
  [[nodiscard]] bool can_obtain_round(RoundNumber number) const;
  // The round with that number, appending empty rounds up to it when missing; null (and nothing
  // created) when that would take more than `kMaxNewRounds` new rounds.
  [[nodiscard]] Round* get_or_create_round(RoundNumber number);

  // The lowest round number whose slots list none of `singers`; 1 for an empty list or an empty
  // rotation, one more than the round count when every round is busy. Looks at slots only.
  [[nodiscard]] RoundNumber find_lowest_free_round(std::span<const SingerId> singers) const;
  // The first occupied slot at or after the play pointer that lists the singer, named by round
  // number, and the same slot named by list indices.
  [[nodiscard]] std::optional<SlotPosition>
  find_next_entry_for_singer(const SingerId& singer) const;
  [[nodiscard]] std::optional<SlotRef> find_next_slot_for_singer(const SingerId& singer) const;

  // The slot of a request: the recorded position of the recorded round when it holds the request,
  // else the first slot of that round holding it. Nothing when the request records no round or
  // position, the round does not exist, or no slot there holds it.
  [[nodiscard]] std::optional<SlotRef> find_request_slot(const RequestId& id,
                                                         std::optional<RoundNumber> round,
                                                         std::optional<std::size_t> position) const;
  [[nodiscard]] std::optional<SlotRef> find_request_slot(const Request& request) const {
    return find_request_slot(request.id, request.round, request.position);
  }

  // REQUIRES: `ref` names an existing slot.
  [[nodiscard]] RoundEntry& slot(const SlotRef& ref) {
    return rounds[ref.round_index].entries[ref.slot_index];
  }
  // The slot named by its round's stored number. REQUIRES: `ref` names an existing round.
  [[nodiscard]] SlotPosition position_of(const SlotRef& ref) const {
    return {rounds[ref.round_index].number, ref.slot_index};
  }

  friend bool operator==(const Rotation&, const Rotation&) = default;
};

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::Rotation> {
  using R = corvella::rotation::Rotation;
  static constexpr std::string_view name = "Rotation";
  static constexpr auto fields =
      std::make_tuple(field("rounds", &R::rounds), field("current_round", &R::current_round),
                      field("current_position", &R::current_position));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
