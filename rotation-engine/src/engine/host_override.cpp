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
  Rotation& rotation = session.rotation;
  // A pointer loaded from a file may stand anywhere: saturate rather than wrap to round 1.
  const std::uint64_t current = rotation.current_round;
  const std::uint64_t offset = next_round ? 2 : 1;
  const std::uint64_t wanted = current > std::numeric_limits<std::uint64_t>::max() - offset
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : current + offset;
  const auto number = reachable(rotation, wanted);
  if (!number) {
    return std::unexpected(number.error());
  }
  Round* target = rotation.get_or_create_round(*number);
  const std::size_t position = next_round ? target->insert_at(0, request_id, {singer})
                                          : target->append(request_id, {singer});
  request->round = *number;
  request->position = position;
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
