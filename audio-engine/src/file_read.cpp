#include "file_read.h"

#include "corvella/support/read_file.h"

namespace corvella::audio {

std::expected<std::vector<std::uint8_t>, AudioError>
read_whole_file(const std::filesystem::path& path) {
  auto bytes = support::read_whole_file(path);
  if (!bytes) {
    return std::unexpected(AudioError::io(bytes.error().code));
  }
  return std::move(*bytes);
}

} // namespace corvella::audio
