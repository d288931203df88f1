/*
 * Chooses where the folder picker opens: the saved library folder when it is still a directory,
 * otherwise home.
 */
#include "corvella/host/shell/folder_picker_start.h"

#include <system_error>

namespace corvella::host {

std::filesystem::path
folder_picker_start(const std::optional<std::filesystem::path>& library_folder,
                    const std::filesystem::path& home) {
  // With the error_code overload, a filesystem failure counts as "not a directory" instead of
  // throwing.
  std::error_code error;
  if (library_folder && std::filesystem::is_directory(*library_folder, error)) {
    return *library_folder;
  }
  return home;
}

} // namespace corvella::host
