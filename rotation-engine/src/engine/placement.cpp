/*
 * Places a solo singer's request in the rotation. The singer must exist and the song must be free
 * before anything changes. The request then goes to the end of the lowest round where none of its
 * singers is busy. A round is busy for a singer when one of its slots lists them, or when a stored
 * request records that round and lists them by id or by a guest name equal to their stage name
 * ignoring case. queue_in_lowest_free_round does the slot work and leaves storing the request to
 * the caller.
 */
#include "corvella/rotation/engine/placement.h"

#include "corvella/rotation/engine/duplicate.h"
#include "corvella/support/unicode_text.h"
#include "placement_internal.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

namespace corvella::rotation {

namespace {

// Round numbers that requests record for any of the store's singers among `singers`, listing
// them by id or by a guest name equal to their stage name ignoring letter case.
std::unordered_set<RoundNumber> rounds_recorded_for(const Session& session,
                                                    std::span<const SingerId> singers) {
  // Known points into `singers`, which outlives this function's use of it; ids missing from the
  // store are skipped.
  struct Known {
    const SingerId* id;
    std::string lower_name;
  };
  std::vector<Known> known;
  for (const SingerId& s : singers) {
    if (const Singer* singer = session.singers.get(s)) {
      known.push_back({&s, support::lower_case(singer->stage_name)});
    }
  }
  std::unordered_set<RoundNumber> busy;
  if (known.empty()) {
    return busy;
  }
  for (const auto& [id, request] : session.requests) {
    // Requests with no recorded round are skipped, and so are rounds already marked busy, which
    // need no further scan.
    if (!request.round || busy.contains(*request.round)) {
      continue;
    }
    // Guest names are lowered per request so they compare with the lowered stage names; e.g. guest
    // "ANNA" matches stage name "Anna".
    std::vector<std::string> guests;
    guests.reserve(request.unresolved_guests.size());
    for (const std::string& g : request.unresolved_guests) {
      guests.push_back(support::lower_case(g));
    }
    const bool lists_one = std::ranges::any_of(known, [&](const Known& k) {
      return std::ranges::find(request.singer_ids, *k.id) != request.singer_ids.end() ||
             std::ranges::find(guests, k.lower_name) != guests.end();
    });
    if (lists_one) {
      busy.insert(*request.round);
    }
  }
  return busy;
}

} // namespace

RoundNumber find_lowest_free_round_for_singers(const Session& session,
                                               std::span<const SingerId> singers) {
  if (singers.empty()) {
    // With no singers nothing can clash, so round 1 is always free.
    return 1;
  }
  const Rotation& rotation = session.rotation;
  if (session.singers.empty()) {
    // With no stored singers no request can name a known singer, so only the slots are checked.
    return rotation.find_lowest_free_round(singers);
  }
  const auto recorded = rounds_recorded_for(session, singers);
  for (std::size_t p = 0; p < rotation.rounds.size(); ++p) {
    // Rounds are numbered by place plus one, not by their stored number; e.g. if rounds at places
    // 0 and 1 are both busy, the loop ends and 3 is returned.
    const auto n = static_cast<RoundNumber>(p + 1);
    if (rotation.rounds[p].all_singers_free(singers) && !recorded.contains(n)) {
      return n;
    }
  }
  // Every existing round is busy: the next new round.
  return static_cast<RoundNumber>(rotation.rounds.size() + 1);
}

std::expected<PlacementOutcome, PlacementError> place_solo(Session& session, const SingerId& singer,
                                                           const SongId& song, const Context& ctx) {
  const Singer* found = session.singers.get(singer);
  if (found == nullptr) {
    return std::unexpected(PlacementError{PlacementError::SingerNotFound{singer}});
  }
  // Any holder reported by check_duplicate becomes SongAlreadyTaken, and the session is left
  // unchanged.
  if (auto holder = check_duplicate(session, song)) {
    return std::unexpected(PlacementError{PlacementError::SongAlreadyTaken{std::move(*holder)}});
  }
  Request request =
      Request::new_solo(ctx.new_id<RequestId>(), singer, found->stage_name, song, ctx.clock);
  // The request is placed before it is stored, so the stored copy carries its round, position and
  // Queued status; the outcome is taken before the move.
  const PlacementOutcome outcome = detail::queue_in_lowest_free_round(session, request);
  session.requests.insert_or_assign(request.id, std::move(request));
  return outcome;
}

PlacementOutcome detail::queue_in_lowest_free_round(Session& session, Request& request) {
  const RoundNumber round = find_lowest_free_round_for_singers(session, request.singer_ids);
  Round* target = session.rotation.get_or_create_round(round);
  assert(target != nullptr && "the lowest free round is at most the next new round");
  // append returns the new slot's index, which is recorded as the request's position.
  const std::size_t position = target->append(request.id, request.singer_ids);
  request.round = round;
  request.position = position;
  request.status = RequestStatus::Queued;
  return PlacementOutcome{request.id, position, round, PlacementKind::Placed};
}

} // namespace corvella::rotation
