/*
 * Opens the path as a ReadOnlyFile and returns all its bytes, or passes the open error on.
 */
#include "file_read.h"

#include "read_only_file.h"

namespace corvella::audio {

std::expected<std::vector<std::uint8_t>, AudioError>
read_whole_file(const std::filesystem::path& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) {
    return std::unexpected(std::move(file.error()));
  }
  return file->read_all();
}

} // namespace corvella::audio
