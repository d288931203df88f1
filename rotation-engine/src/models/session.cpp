#include "corvella/rotation/models/session.h"

namespace corvella::rotation {

Session Session::create(SessionId id, const support::Clock& clock) {
  Session s;
  s.id = id;
  s.started_at = clock.now();
  return s;
}

const Request* Session::get_request(const RequestId& id) const {
  const auto it = requests.find(id);
  return it == requests.end() ? nullptr : &it->second;
}

Request* Session::get_request_mut(const RequestId& id) {
  const auto it = requests.find(id);
  return it == requests.end() ? nullptr : &it->second;
}

Session new_session(const Context& ctx) {
  return Session::create(ctx.new_id<SessionId>(), ctx.clock);
}

void end_session(Session& session, const support::Clock& clock) {
  session.is_active = false;
  session.ended_at = clock.now();
}

} // namespace corvella::rotation
