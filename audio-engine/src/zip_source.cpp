#include "zip_source.h"

namespace corvella::audio {

std::expected<KaraokeSource, AudioError> load_zip_source(const std::filesystem::path&) {
  return std::unexpected(AudioError::zip("zip archives are not readable yet"));
}

} // namespace corvella::audio
