#include "corvella/host/library/song_files.h"

#include "corvella/host/library/app_settings.h"
#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <sys/stat.h>

namespace corvella::host {

namespace {

std::string relative_without_root(std::string_view filepath) {
  return fmt::format("Song file path is relative ({}) but no karaoke library folder is selected. "
                     "Browse/scan the library folder again.",
                     filepath);
}

std::string not_found(std::string_view resolved) {
  return fmt::format("Song file not found: {}. Browse/scan the exact karaoke library folder that "
                     "contains this file.",
                     resolved);
}

// Whether the file system has something at `path`, links followed. A path holding a NUL cannot
// be asked about (the C library would test the shorter path before it), so it has nothing.
bool exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The root as an absolute folder, so a relative root is not joined in again by a later lookup.
std::filesystem::path absolute_root(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  return ec ? root : absolute;
}

} // namespace

std::optional<std::filesystem::path> current_library_root(Guarded<LibraryWatcherState>& watcher,
                                                          Guarded<DbState>& db) {
  if (auto folder = watcher.lock()->library_path) {
    return folder;
  }
  const std::filesystem::path db_path = db.lock()->db_path;
  return load_persisted_library_path(db_path);
}

std::expected<std::string, std::string>
resolve_song_filepath(std::string_view filepath, const std::optional<std::filesystem::path>& root) {
  std::filesystem::path path{std::string(filepath)};
  if (!path.is_absolute()) {
    if (!root) {
      return std::unexpected(relative_without_root(filepath));
    }
    path = absolute_root(*root) / path;
  }
  const std::string text = support::utf8_lossy(path.native());
  if (!exists(path.native())) {
    return std::unexpected(not_found(text));
  }
  return text;
}

} // namespace corvella::host
