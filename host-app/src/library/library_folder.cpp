/*
 * Accepts a library path only when it names a directory, following links, and returns
 * catalog::resolved_folder of it; otherwise the result is a message naming the path.
 */
#include "corvella/host/library/library_folder.h"

#include "corvella/catalog/path_rebase.h"
#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <system_error>

namespace corvella::host {

std::expected<std::filesystem::path, std::string>
require_directory(const std::filesystem::path& path) {
  std::error_code ec;
  // The error code keeps a failed check, such as a missing path, from throwing; it counts as not a
  // directory.
  if (std::filesystem::is_directory(path, ec)) {
    return catalog::resolved_folder(path);
  }
  return std::unexpected(
      fmt::format("Library path is not a directory: {}", support::utf8_lossy(path.native())));
}

} // namespace corvella::host
