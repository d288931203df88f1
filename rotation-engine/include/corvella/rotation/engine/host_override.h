// Host overrides: the host moves, removes, reassigns and adds turns by hand, without the
// placement or duplicate rules. Every operation finds a request's existing slot with
// `Rotation::find_request_slot`. None moves the play pointer. All run under the owner's session
// lock.
//
// Two refusals keep the rotation sound: a late arrival for a request the session does not hold
// (its slot could never be completed nor removed and would stop the show), and any target round
// further past the last round than `Rotation::kMaxNewRounds`. A refused call changes nothing.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/message_format.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace corvella::rotation {

struct HostOverrideError {
  struct RequestNotFound {
    RequestId id;
    friend bool operator==(const RequestNotFound&, const RequestNotFound&) = default;
  };
  struct RoundOutOfReach {
    std::uint64_t round = 0;     // the round asked for
    std::size_t round_count = 0; // rounds in the rotation at the time
    friend bool operator==(const RoundOutOfReach&, const RoundOutOfReach&) = default;
  };
  using Reason = std::variant<RequestNotFound, RoundOutOfReach>;

  Reason reason;

  // "request not found: {id}" /
  // "round {n} is out of reach: the rotation has {count} rounds and can grow to round {max}"
  [[nodiscard]] std::string message() const;
  friend bool operator==(const HostOverrideError&, const HostOverrideError&) = default;
};

// Moves the request's turn to `to_round` (0 addresses round 1 and is recorded as 1): its old slot
// is emptied and a slot with the request's singers is inserted at `to_position`, or appended when
// that is not below the round's slot count. Unknown requests and requests without a slot are
// left alone. Refuses a round beyond reach.
[[nodiscard]] std::expected<void, HostOverrideError> host_move_singer(Session& session,
                                                                      const RequestId& request,
                                                                      RoundNumber to_round,
                                                                      std::size_t to_position);

// Empties the request's slot and cancels it, whatever its state.
void host_remove_request(Session& session, const RequestId& request);

// Gives the singer a turn for the request: first in the round after the one being played
// (`next_round`), or last in the round being played. The request records the new slot; a slot it
// had elsewhere stays. Refuses a request the session does not hold and a round beyond reach.
[[nodiscard]] std::expected<void, HostOverrideError> host_add_late_arrival(Session& session,
                                                                           const SingerId& singer,
                                                                           const RequestId& request,
                                                                           bool next_round);

// Gives the singer a turn for the request first in the round after the one being played, as a
// move does: a slot the request held before is emptied. Refuses what `host_add_late_arrival`
// refuses; a refused call changes nothing.
[[nodiscard]] std::expected<void, HostOverrideError>
host_move_late_arrival(Session& session, const SingerId& singer, const RequestId& request);

// Replaces `from` by `to` in the request's singers and in the first slot of its recorded round
// that holds the request. Recorded stage names stay.
void host_reassign_slot(Session& session, const RequestId& request, const SingerId& from,
                        const SingerId& to);

// Removes every occurrence of `singer` from `singers`; the others keep their order.
void remove_singer_id(std::vector<SingerId>& singers, const SingerId& singer);

} // namespace corvella::rotation
