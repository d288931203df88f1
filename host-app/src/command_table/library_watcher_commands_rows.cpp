/*
 * Appends the folder-watcher rows. Starting a watch goes through the same library line as a scan,
 * as a FolderChange job, while stop and status answer inline from the watcher state.
 */
#include "command_rows.h"
#include "corvella/host/commands/library_watcher_commands.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/host/platform/inotify_folder_watcher.h"

#include <string>

namespace corvella::host {

void add_library_watcher_commands_rows(CommandTable& t) {
  t.push_back(async_command<arg::Text>(
      "start_library_watcher", {"libraryPath"},
      [](Ctx c, const std::string& path) {
        return ask_library_job(c.state.library_line, LibraryJob::FolderChange, path);
      },
      [](Ctx c, LibraryRequest request) {
        return commands::start_library_watcher(std::move(request), c.state.library_watcher,
                                               c.state.db, c.app, make_inotify_folder_watcher);
      }));
  t.push_back(sync_command("stop_library_watcher", {}, [](Ctx c) {
    return commands::stop_library_watcher(c.state.library_watcher);
  }));
  t.push_back(sync_command("get_library_watcher_status", {}, [](Ctx c) {
    return commands::get_library_watcher_status(c.state.library_watcher);
  }));
}

} // namespace corvella::host
