/*
 * Renames through the store, which also moves the id in its name index.
 */
#include "corvella/rotation/engine/change_stage_name.h"

namespace corvella::rotation {

void change_stage_name(Session& session, const SingerId& singer, std::string new_name) {
  session.singers.update_name(singer, std::move(new_name));
}

} // namespace corvella::rotation
