#include "command_rows.h"
#include "corvella/host/commands/library_scan.h"

#include <string>

namespace corvella::host {

void add_library_scan_rows(CommandTable& t) {
  t.push_back(
      async_command<arg::Text>("scan_library_cmd", {"libraryPath"}, [](Ctx c, std::string path) {
        return commands::scan_library_cmd(c.state.library_watcher, c.state.db, c.app, path);
      }));
}

} // namespace corvella::host
