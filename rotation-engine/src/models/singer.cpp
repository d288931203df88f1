/*
 * Creates singers and decides when a pause has run out.
 */
#include "corvella/rotation/models/singer.h"

namespace corvella::rotation {

Singer Singer::create(SingerId id, std::string stage_name, const support::Clock& clock) {
  Singer s;
  s.id = id;
  s.stage_name = std::move(stage_name);
  s.created_at = clock.now();
  return s;
}

Singer Singer::create_ghost(SingerId id, std::string stage_name, const support::Clock& clock) {
  Singer s = create(id, std::move(stage_name), clock);
  // A ghost is an ordinary singer with has_no_id set.
  s.has_no_id = true;
  return s;
}

bool Singer::is_pause_expired(support::UtcTime now) const {
  // A pause expires only strictly after its expiry time, and only for a paused singer that has
  // one.
  return is_paused && pause_expires_at && *pause_expires_at < now;
}

} // namespace corvella::rotation
