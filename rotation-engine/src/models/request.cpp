/*
 * Builds requests and answers questions about their status and group approvals. Solo requests
 * start Queued. Group requests start Queued when they are band songs, and otherwise start
 * PendingApproval with one pending approval per listed singer.
 */
#include "corvella/rotation/models/request.h"

#include <algorithm>

namespace corvella::rotation {

bool is_active(RequestStatus status) {
  // Pending, queued and playing requests are active; any status not listed here, such as Modified
  // or Cancelled, is not.
  switch (status) {
  case RequestStatus::PendingApproval:
  case RequestStatus::PendingResolution:
  case RequestStatus::Queued:
  case RequestStatus::Playing:
    return true;
  default:
    return false;
  }
}

std::string_view status_text(RequestStatus status) {
  // The text comes from the enum's name through support::json.
  return support::json::enum_name(status);
}

Request Request::new_solo(RequestId id, SingerId singer_id, std::string stage_name, SongId song_id,
                          const support::Clock& clock) {
  Request r;
  r.id = id;
  r.song_id = song_id;
  // A solo request has no approvals, so accepted_singers returns its one singer.
  r.singer_ids = {singer_id};
  r.stage_names = {std::move(stage_name)};
  r.status = RequestStatus::Queued;
  r.submitted_at = clock.now();
  return r;
}

Request Request::new_group(RequestId id, std::vector<SingerId> singer_ids,
                           std::vector<std::string> stage_names,
                           std::vector<std::string> unresolved_guests, SongId song_id,
                           bool is_band_song, const support::Clock& clock) {
  Request r;
  r.id = id;
  r.song_id = song_id;
  r.singer_ids = std::move(singer_ids);
  r.stage_names = std::move(stage_names);
  r.unresolved_guests = std::move(unresolved_guests);
  r.is_band_song = is_band_song;
  r.submitted_at = clock.now();
  if (is_band_song) {
    r.status = RequestStatus::Queued;
  } else {
    r.status = RequestStatus::PendingApproval;
    // Only listed singers get a Pending approval; unresolved guests get none.
    for (const SingerId& s : r.singer_ids) {
      r.approvals.push_back(GroupApproval{s, ApprovalStatus::Pending, std::nullopt});
    }
  }
  return r;
}

bool Request::all_approved() const {
  // With no approvals all_of is true, so solo and band requests count as fully approved.
  return std::ranges::all_of(
      approvals, [](const GroupApproval& a) { return a.status == ApprovalStatus::Accepted; });
}

bool Request::any_declined() const {
  return std::ranges::any_of(
      approvals, [](const GroupApproval& a) { return a.status == ApprovalStatus::Declined; });
}

std::vector<SingerId> Request::accepted_singers() const {
  // No approvals means nobody had to accept, so every listed singer counts.
  if (approvals.empty()) {
    return singer_ids;
  }
  std::vector<SingerId> out;
  for (const GroupApproval& a : approvals) {
    if (a.status == ApprovalStatus::Accepted) {
      out.push_back(a.singer_id);
    }
  }
  return out;
}

} // namespace corvella::rotation
