#include "corvella/host/library/library_folder.h"

#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <system_error>

namespace corvella::host {

std::expected<void, std::string> require_directory(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return {};
  }
  return std::unexpected(
      fmt::format("Library path is not a directory: {}", support::utf8_lossy(path.native())));
}

} // namespace corvella::host
