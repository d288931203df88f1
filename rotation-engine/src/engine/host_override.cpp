#include "corvella/rotation/engine/host_override.h"

#include "vacate_slot.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

namespace corvella::rotation {

std::string HostOverrideError::message() const {
  if (const auto* r = std::get_if<RequestNotFound>(&reason)) {
    return fmt::format("request not found: {}", r->id);
  }
  const auto& r = std::get<RoundOutOfReach>(reason);
  return fmt::format(
      "round {} is out of reach: the rotation has {} rounds and can grow to round {}", r.round,
      r.round_count, r.round_count + Rotation::kMaxNewRounds);
}

namespace {

// The round numbered `number` if the rotation may reach it, as a RoundNumber.
std::expected<RoundNumber, HostOverrideError> reachable(const Rotation& rotation,
                                                        std::uint64_t number) {
  if (number > std::numeric_limits<RoundNumber>::max() ||
      !rotation.can_obtain_round(static_cast<RoundNumber>(number))) {
    return std::unexpected(
        HostOverrideError{HostOverrideError::RoundOutOfReach{number, rotation.rounds.size()}});
  }
  return static_cast<RoundNumber>(number);
}

// The round a late arrival goes to: the one after the round being played (`next_round`), or the
// round being played.
std::expected<RoundNumber, HostOverrideError> late_arrival_round(const Rotation& rotation,
                                                                 bool next_round) {
  // A pointer loaded from a file may stand anywhere: saturate rather than wrap to round 1.
  const std::uint64_t current = rotation.current_round;
  const std::uint64_t offset = next_round ? 2 : 1;
  const std::uint64_t wanted = current > std::numeric_limits<std::uint64_t>::max() - offset
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : current + offset;
  return reachable(rotation, wanted);
}

// Gives the singer a slot for the request (held under `id`) in round `number`: first
// (`next_round`) or last; the request records it.
void place_late_arrival(Rotation& rotation, const RequestId& id, Request& request,
                        const SingerId& singer, RoundNumber number, bool next_round) {
  Round* target = rotation.get_or_create_round(number);
  request.position = next_round ? target->insert_at(0, id, {singer}) : target->append(id, {singer});
  request.round = number;
}

void replace_all(std::vector<SingerId>& singers, const SingerId& from, const SingerId& to) {
  std::ranges::replace(singers, from, to);
}

} // namespace

std::expected<void, HostOverrideError> host_move_singer(Session& session,
                                                        const RequestId& request_id,
                                                        RoundNumber to_round,
                                                        std::size_t to_position) {
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr || !request->round || !request->position) {
    return {};
  }
  Rotation& rotation = session.rotation;
  const auto target_number = reachable(rotation, to_round);
  if (!target_number) {
    return std::unexpected(target_number.error());
  }
  std::vector<SingerId> singers = request->singer_ids;
  detail::vacate_slot(rotation, *request);
  Round* target = rotation.get_or_create_round(*target_number);
  request->position = target->insert_at(to_position, request_id, std::move(singers));
  // Round 0 is no round: the slot went to round 1, and the request records that.
  request->round = round_number_at(round_index(*target_number));
  return {};
}

void host_remove_request(Session& session, const RequestId& request_id) {
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr) {
    return;
  }
  detail::vacate_slot(session.rotation, *request);
  request->status = RequestStatus::Cancelled;
}

std::expected<void, HostOverrideError> host_add_late_arrival(Session& session,
                                                             const SingerId& singer,
                                                             const RequestId& request_id,
                                                             bool next_round) {
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr) {
    return std::unexpected(HostOverrideError{HostOverrideError::RequestNotFound{request_id}});
  }
  const auto number = late_arrival_round(session.rotation, next_round);
  if (!number) {
    return std::unexpected(number.error());
  }
  place_late_arrival(session.rotation, request_id, *request, singer, *number, next_round);
  return {};
}

std::expected<void, HostOverrideError>
host_move_late_arrival(Session& session, const SingerId& singer, const RequestId& request_id) {
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr) {
    return std::unexpected(HostOverrideError{HostOverrideError::RequestNotFound{request_id}});
  }
  const auto number = late_arrival_round(session.rotation, true);
  if (!number) {
    return std::unexpected(number.error());
  }
  // The earlier slot is found by the request's record, so it is emptied before the insertion
  // moves the slots after it.
  detail::vacate_slot(session.rotation, *request);
  place_late_arrival(session.rotation, request_id, *request, singer, *number, true);
  return {};
}

void host_reassign_slot(Session& session, const RequestId& request_id, const SingerId& from,
                        const SingerId& to) {
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr) {
    return;
  }
  replace_all(request->singer_ids, from, to);
  Round* round = request->round ? session.rotation.find_round(*request->round) : nullptr;
  if (round == nullptr) {
    return;
  }
  if (const auto index = round->find_request(request_id)) {
    replace_all(round->occupied_at(*index)->singer_ids, from, to);
  }
}

void remove_singer_id(std::vector<SingerId>& singers, const SingerId& singer) {
  std::erase(singers, singer);
}

} // namespace corvella::rotation
