#include "corvella/rotation/engine/modify_request.h"

#include "corvella/rotation/engine/group_placement.h"
#include "corvella/rotation/engine/placement.h"
#include "vacate_slot.h"

namespace corvella::rotation {

std::expected<PlacementOutcome, PlacementError>
modify_request(Session& session, const RequestId& id, const SongId& song,
               std::vector<SingerId> singers, const Context& ctx) {
  Request* old = session.get_request_mut(id);
  if (old == nullptr) {
    return std::unexpected(PlacementError{PlacementError::RequestNotFound{id}});
  }
  old->status = RequestStatus::Modified;
  detail::vacate_slot(session.rotation, *old);
  if (singers.size() == 1) {
    return place_solo(session, singers.front(), song, ctx);
  }
  // An empty list is no band; two or more singers are one when they all share the first's band.
  const bool is_band_song = session.bands.is_same_band(singers);
  return place_group(session, std::move(singers), {}, song, is_band_song, ctx);
}

} // namespace corvella::rotation
