// Solo placement: a request goes to the end of the lowest-numbered round, counted from round 1
// whatever the play pointer, in which its singer has no turn yet, either in a slot or recorded
// by a request of any state. The duplicate rule runs first. Also the placement result and error
// shared with group placement. All operations run under the owner's session lock.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/message_format.h"

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace corvella::rotation {

enum class PlacementKind {
  Placed,            // the request has its slot
  AwaitingApprovals, // a group request stored without a slot; round and position are 0
};

struct PlacementOutcome {
  RequestId request_id;
  std::size_t position = 0;
  RoundNumber round = 0;
  PlacementKind kind = PlacementKind::Placed;
  friend bool operator==(const PlacementOutcome&, const PlacementOutcome&) = default;
};

// Why a placement was refused. Each case has one fixed text, produced by `message()`.
struct PlacementError {
  struct SongAlreadyTaken {
    std::string holder;
    friend bool operator==(const SongAlreadyTaken&, const SongAlreadyTaken&) = default;
  };
  struct InvalidBandGroup {
    friend bool operator==(const InvalidBandGroup&, const InvalidBandGroup&) = default;
  };
  struct NonAccountSinger {
    friend bool operator==(const NonAccountSinger&, const NonAccountSinger&) = default;
  };
  struct InvalidGroupSize {
    std::size_t count = 0;
    friend bool operator==(const InvalidGroupSize&, const InvalidGroupSize&) = default;
  };
  struct SingerNotFound {
    SingerId id;
    friend bool operator==(const SingerNotFound&, const SingerNotFound&) = default;
  };
  struct RequestNotFound {
    RequestId id;
    friend bool operator==(const RequestNotFound&, const RequestNotFound&) = default;
  };
  using Reason = std::variant<SongAlreadyTaken, InvalidBandGroup, NonAccountSinger,
                              InvalidGroupSize, SingerNotFound, RequestNotFound>;

  Reason reason;

  [[nodiscard]] std::string message() const;
  friend bool operator==(const PlacementError&, const PlacementError&) = default;
};

// Places a queued solo request for the singer and song. Fails with `SingerNotFound` for an id
// missing from the singer store and `SongAlreadyTaken` under the duplicate rule; on failure the
// session is unchanged. The pause flag and the play pointer are not looked at.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
place_solo(Session& session, const SingerId& singer, const SongId& song, const Context& ctx = {});

// The first round number in which none of the singers has a turn: no occupied slot lists them,
// and (for singers in the store) no request of any state records that round while listing them
// by id or by a guest name equal to their stage name ignoring letter case. 1 for an empty list.
// Changes nothing and creates no round.
[[nodiscard]] RoundNumber find_lowest_free_round_for_singers(const Session& session,
                                                             std::span<const SingerId> singers);

// Group placement (group_placement.cpp). Checks, in this order, the first failing giving the
// error and nothing changed: 2-4 people counting singers and guests (`InvalidGroupSize`), every
// singer in the store (`SingerNotFound`), the duplicate rule (`SongAlreadyTaken`), then with the
// band flag two or more singers all of one band (`InvalidBandGroup`), without it an account for
// every singer (`NonAccountSinger`). A band song, or a group of guests only, is queued at once in
// the lowest free round of its singers; any other group is stored `PendingApproval` without a
// slot and reported as `AwaitingApprovals` with round and position 0.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
place_group(Session& session, std::vector<SingerId> singers, std::vector<std::string> guests,
            const SongId& song, bool is_band_song, const Context& ctx = {});

// Places a group request that waits for approvals with the singers who accepted (all singer ids
// when it has no approvals). Refused with `RequestNotFound` unless the request is
// `PendingApproval`, with `InvalidGroupSize` when the accepted singers and the guests are fewer
// than two, and with `SongAlreadyTaken` when another request or the log holds the song. Keeps the
// request's stage names, approvals and guests.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
place_approved_group(Session& session, const RequestId& request);

// Replaces a request by a new one for `song` and `singers`: the old one becomes `Modified` and
// its slot empty (kept so when the new placement fails), then one singer is placed solo and any
// other list as a group, a band song when all its singers share a band. Refused with
// `RequestNotFound`, changing nothing, when the request is unknown.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
modify_request(Session& session, const RequestId& request, const SongId& song,
               std::vector<SingerId> singers, const Context& ctx = {});

} // namespace corvella::rotation
