#include "corvella/host/command_table/command_row.h"

#include "corvella/host/state/rotation_changed.h"

#include <utility>

namespace corvella::host {

CommandRow announcing(CommandRow row) {
  row.run = [run = std::move(row.run)](const CallContext& c, const ArgSource& args) {
    Answer answer = run(c, args);
    if (answer) {
      c.app.emit(kRotationChangedEvent, "null");
    }
    return answer;
  };
  row.announces = true;
  return row;
}

} // namespace corvella::host
