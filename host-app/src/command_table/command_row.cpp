/*
 * Wraps a command row so that, once its work answers with success, the app emits the
 * rotation-changed event with a null payload; a failed answer emits nothing.
 */
#include "corvella/host/command_table/command_row.h"

#include "corvella/host/state/rotation_changed.h"

#include <utility>

namespace corvella::host {

CommandRow announcing(CommandRow row) {
  row.begin = [begin = std::move(row.begin)](const CallContext& c, const ArgSource& args) {
    // app is captured by value, so the returned work does not depend on the call context that
    // begin received.
    return [work = begin(c, args), app = c.app] {
      Answer answer = work();
      if (answer) {
        app.emit(kRotationChangedEvent, "null");
      }
      return answer;
    };
  };
  row.announces = true;
  return row;
}

} // namespace corvella::host
