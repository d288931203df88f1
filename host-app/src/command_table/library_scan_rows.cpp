/*
 * Appends the library scan row. Its first step files a Scan job for the path on the shared library
 * line, and its second step takes the resulting LibraryRequest and runs the scan against the
 * watcher, the database and the app.
 */
#include "command_rows.h"
#include "corvella/host/commands/library_scan.h"
#include "corvella/host/library/library_turn.h"

#include <string>

namespace corvella::host {

void add_library_scan_rows(CommandTable& t) {
  t.push_back(async_command<arg::Text>(
      "scan_library_cmd", {"libraryPath"},
      [](Ctx c, const std::string& path) {
        return ask_library_job(c.state.library_line, LibraryJob::Scan, path);
      },
      [](Ctx c, LibraryRequest request) {
        return commands::scan_library_cmd(std::move(request), c.state.library_watcher, c.state.db,
                                          c.app);
      }));
}

} // namespace corvella::host
