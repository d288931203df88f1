/*
 * Makes a shared session state holding a fresh rotation session.
 */
#include "corvella/host/state/session_state.h"

namespace corvella::host {

std::shared_ptr<SessionState> make_session_state() {
  return std::make_shared<SessionState>(rotation::new_session());
}

} // namespace corvella::host
