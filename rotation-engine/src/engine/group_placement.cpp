/*
 * Validates and creates group song requests. A new group must have two to four members counting
 * guests, only known singers and a song nobody holds, and must be either one band or only singers
 * with accounts. The request lists the members' stage names, then the guest names. Band songs and
 * requests with no approvals are queued in the lowest free round at once; others wait, and
 * `place_approved_group` later keeps only the accepted singers and queues them.
 */
#include "corvella/rotation/engine/group_placement.h"

#include "corvella/rotation/engine/duplicate.h"
#include "placement_internal.h"

#include <algorithm>

namespace corvella::rotation {
namespace {

constexpr std::size_t kMinGroup = 2;
constexpr std::size_t kMaxGroup = 4;

std::unexpected<PlacementError> refuse(PlacementError::Reason reason) {
  return std::unexpected(PlacementError{std::move(reason)});
}

// The checks of `place_group` in their order; nothing is changed.
std::expected<void, PlacementError> check_group(const Session& session,
                                                std::span<const SingerId> singers,
                                                std::span<const std::string> guests,
                                                const SongId& song, bool is_band_song) {
  // Guests count towards the size: one singer with one guest gives 2 and passes, three singers
  // with two guests give 5 and are refused.
  const std::size_t size = singers.size() + guests.size();
  if (size < kMinGroup || size > kMaxGroup) {
    return refuse(PlacementError::InvalidGroupSize{size});
  }
  for (const SingerId& s : singers) {
    if (!session.singers.contains(s)) {
      return refuse(PlacementError::SingerNotFound{s});
    }
  }
  // No request is excluded here, so any request already holding the song refuses the group.
  if (auto holder = check_duplicate(session, song)) {
    return refuse(PlacementError::SongAlreadyTaken{std::move(*holder)});
  }
  // A band song skips the account check below.
  if (is_band_song) {
    // Guests do not count towards the two band members.
    if (!session.bands.is_same_band(singers)) {
      return refuse(PlacementError::InvalidBandGroup{});
    }
    return {};
  }
  // The existence loop above guarantees that `get` finds every singer here.
  for (const SingerId& s : singers) {
    if (!session.singers.get(s)->account_id) {
      return refuse(PlacementError::NonAccountSinger{});
    }
  }
  return {};
}

} // namespace

std::expected<PlacementOutcome, PlacementError>
place_group(Session& session, std::vector<SingerId> singers, std::vector<std::string> guests,
            const SongId& song, bool is_band_song, const Context& ctx) {
  if (auto checked = check_group(session, singers, guests, song, is_band_song); !checked) {
    return std::unexpected(checked.error());
  }
  std::vector<std::string> stage_names;
  stage_names.reserve(singers.size() + guests.size());
  for (const SingerId& s : singers) {
    stage_names.push_back(session.singers.get(s)->stage_name);
  }
  stage_names.insert(stage_names.end(), guests.begin(), guests.end());
  Request request =
      Request::new_group(ctx.new_id<RequestId>(), std::move(singers), std::move(stage_names),
                         std::move(guests), song, is_band_song, ctx.clock);
  // Kept as the result, with round and position 0, when the request must wait for approvals.
  PlacementOutcome outcome{request.id, 0, 0, PlacementKind::AwaitingApprovals};
  if (is_band_song || request.approvals.empty()) {
    outcome = detail::queue_in_lowest_free_round(session, request);
  }
  // Replaces any request already stored under this id.
  session.requests.insert_or_assign(request.id, std::move(request));
  return outcome;
}

std::expected<PlacementOutcome, PlacementError> place_approved_group(Session& session,
                                                                     const RequestId& id) {
  Request* request = session.get_request_mut(id);
  // A request in any status other than PendingApproval is reported as not found too.
  if (request == nullptr || request->status != RequestStatus::PendingApproval) {
    return refuse(PlacementError::RequestNotFound{id});
  }
  std::vector<SingerId> accepted = request->accepted_singers();
  const std::size_t size = accepted.size() + request->unresolved_guests.size();
  // Only the lower bound is checked: one accepted singer and no guests gives 1 and is refused.
  if (size < kMinGroup) {
    return refuse(PlacementError::InvalidGroupSize{size});
  }
  // The request's own id is excluded, so its own hold on the song does not count.
  if (auto holder = check_duplicate(session, request->song_id, &id)) {
    return refuse(PlacementError::SongAlreadyTaken{std::move(*holder)});
  }
  // The singer list shrinks only after all checks pass, so a refusal leaves the request unchanged.
  request->singer_ids = std::move(accepted);
  return detail::queue_in_lowest_free_round(session, *request);
}

} // namespace corvella::rotation
