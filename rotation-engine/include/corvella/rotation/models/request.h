// A song request: who sings which song, where it stands in the rotation, its state and, for a
// group outside a band, each invited singer's answer. A plain value; the session's `requests`
// map owns every request, in whatever state, and never drops one.
//
// `round` and `position` are both present or both absent. They record where the slot was put
// when the request was placed or last moved; later insertions into that round may shift the
// slot, so the slot is found by `find_request_slot` (rotation.h), not by `position` alone.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/support/clock.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/time.h"

#include <array>
#include <cstddef>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella::rotation {

// The first four states are active: a request in one of them holds its song against duplicates.
enum class RequestStatus {
  PendingApproval,
  PendingResolution,
  Queued,
  Playing,
  Completed,
  Cancelled,
  Rejected,
  Modified,
};

[[nodiscard]] bool is_active(RequestStatus status);
// The state's name, e.g. "PendingApproval"; the same text is its JSON form.
[[nodiscard]] std::string_view status_text(RequestStatus status);

enum class ApprovalStatus { Pending, Accepted, Declined };

// One invited singer's answer to a group request.
struct GroupApproval {
  SingerId singer_id = SingerId::nil();
  ApprovalStatus status = ApprovalStatus::Pending;
  std::optional<support::UtcTime> responded_at;

  friend bool operator==(const GroupApproval&, const GroupApproval&) = default;
};

struct Request {
  RequestId id = RequestId::nil();
  SongId song_id = SongId::nil();
  std::vector<SingerId> singer_ids;
  // The singers' stage names when the request was made, then the unresolved guest names.
  std::vector<std::string> stage_names;
  RequestStatus status = RequestStatus::Queued;
  std::optional<RoundNumber> round;
  std::optional<std::size_t> position;
  support::UtcTime submitted_at{};
  std::optional<support::UtcTime> modified_at; // carried and saved only
  bool is_band_song = false;
  std::vector<GroupApproval> approvals; // one per invited singer of a group outside a band
  std::vector<std::string> unresolved_guests;

  // A queued solo request without a slot, submitted now.
  [[nodiscard]] static Request
  new_solo(RequestId id, SingerId singer_id, std::string stage_name, SongId song_id,
           const support::Clock& clock = support::SystemClock::instance());

  // A group request without a slot, submitted now. A band song is queued without approvals;
  // any other group waits for one pending approval per singer, in `singer_ids` order.
  [[nodiscard]] static Request
  new_group(RequestId id, std::vector<SingerId> singer_ids, std::vector<std::string> stage_names,
            std::vector<std::string> unresolved_guests, SongId song_id, bool is_band_song,
            const support::Clock& clock = support::SystemClock::instance());

  // True when every approval is accepted (also when there are none).
  [[nodiscard]] bool all_approved() const;
  [[nodiscard]] bool any_declined() const;
  // The accepted singers in approval order, or all of `singer_ids` when there are no approvals.
  [[nodiscard]] std::vector<SingerId> accepted_singers() const;

  friend bool operator==(const Request&, const Request&) = default;
};

} // namespace corvella::rotation

template <>
struct fmt::formatter<corvella::rotation::RequestStatus> : fmt::formatter<std::string_view> {
  template <class Ctx> auto format(corvella::rotation::RequestStatus s, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(corvella::rotation::status_text(s), ctx);
  }
};

template <> struct corvella::support::json::Enum<corvella::rotation::RequestStatus> {
  using S = corvella::rotation::RequestStatus;
  static constexpr std::string_view name = "RequestStatus";
  static constexpr std::array cases = {
      std::pair{S::PendingApproval, "PendingApproval"},
      std::pair{S::PendingResolution, "PendingResolution"},
      std::pair{S::Queued, "Queued"},
      std::pair{S::Playing, "Playing"},
      std::pair{S::Completed, "Completed"},
      std::pair{S::Cancelled, "Cancelled"},
      std::pair{S::Rejected, "Rejected"},
      std::pair{S::Modified, "Modified"},
  };
};

template <> struct corvella::support::json::Enum<corvella::rotation::ApprovalStatus> {
  using S = corvella::rotation::ApprovalStatus;
  static constexpr std::string_view name = "ApprovalStatus";
  static constexpr std::array cases = {
      std::pair{S::Pending, "Pending"},
      std::pair{S::Accepted, "Accepted"},
      std::pair{S::Declined, "Declined"},
  };
};

template <> struct corvella::support::json::Record<corvella::rotation::GroupApproval> {
  using G = corvella::rotation::GroupApproval;
  static constexpr std::string_view name = "GroupApproval";
  static constexpr auto fields =
      std::make_tuple(field("singer_id", &G::singer_id), field("status", &G::status),
                      optional_field("responded_at", &G::responded_at));
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <> struct corvella::support::json::Record<corvella::rotation::Request> {
  using R = corvella::rotation::Request;
  static constexpr std::string_view name = "Request";
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("song_id", &R::song_id), field("singer_ids", &R::singer_ids),
      field("stage_names", &R::stage_names), field("status", &R::status),
      optional_field("round", &R::round), optional_field("position", &R::position),
      field("submitted_at", &R::submitted_at), optional_field("modified_at", &R::modified_at),
      field("is_band_song", &R::is_band_song), field("approvals", &R::approvals),
      defaulted_field("unresolved_guests", &R::unresolved_guests));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
