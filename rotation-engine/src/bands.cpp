/*
 * Thin wrappers over the session's band store: a new band gets a fresh id and the context's clock,
 * and membership changes and same-band tests are delegated unchanged.
 */
#include "corvella/rotation/bands.h"

namespace corvella::rotation {

BandId create_band(Session& session, std::string name, std::vector<SingerId> member_ids,
                   const Context& ctx) {
  return session.bands.insert(
      Band::create(ctx.new_id<BandId>(), std::move(name), std::move(member_ids), ctx.clock));
}

std::optional<BandId> leave_band(Session& session, const SingerId& singer) {
  return session.bands.leave_band(singer);
}

bool is_band_group(const Session& session, std::span<const SingerId> singers) {
  return session.bands.is_same_band(singers);
}

} // namespace corvella::rotation
