#include "corvella/audio/source.h"

#include "corvella/support/utf8.h"
#include "file_name_parts.h"
#include "file_read.h"
#include "sibling_cdg.h"
#include "zip_source.h"

#include <fmt/format.h>

namespace corvella::audio {
namespace {

// The lower-cased extension, or the empty text when there is none or it is not valid UTF-8.
std::string lowered_extension(const FileNameParts& parts) {
  if (!parts.extension || !support::is_valid_utf8(*parts.extension)) {
    return {};
  }
  return lower_text(*parts.extension);
}

std::expected<KaraokeSource, AudioError> load_plain(const std::filesystem::path& path,
                                                    const FileNameParts& parts) {
  auto audio = read_whole_file(path);
  if (!audio) {
    return std::unexpected(std::move(audio.error()));
  }
  return KaraokeSource{std::move(*audio), support::utf8_lossy(parts.stem), std::nullopt};
}

std::expected<KaraokeSource, AudioError> load_mp3(const std::filesystem::path& path,
                                                  const FileNameParts& parts) {
  auto source = load_plain(path, parts);
  if (!source) {
    return source;
  }
  if (const auto sibling = find_sibling_cdg(path)) {
    auto cdg = read_whole_file(*sibling);
    if (!cdg) {
      return std::unexpected(std::move(cdg.error()));
    }
    source->cdg = std::move(*cdg);
  }
  return source;
}

} // namespace

std::expected<KaraokeSource, AudioError>
KaraokeSource::from_path(const std::filesystem::path& path) {
  const FileNameParts parts = split_file_name(path);
  const std::string extension = lowered_extension(parts);
  if (extension == "zip") {
    return load_zip_source(path);
  }
  if (extension == "mp3") {
    return load_mp3(path, parts);
  }
  if (extension == "mp4" || extension == "mkv" || extension == "avi") {
    return load_plain(path, parts);
  }
  return std::unexpected(
      AudioError::playback(fmt::format("Unsupported file format: {}", extension)));
}

} // namespace corvella::audio
