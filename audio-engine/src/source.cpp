/*
 * Loads a song's bytes by the lower-cased extension of its file name. Zip archives go to the zip
 * loader, MP3 files are read along with any CD+G file found beside them, and MP4, MKV and AVI
 * files are read alone.
 */
#include "corvella/audio/source.h"

#include "corvella/support/cdg_pair.h"
#include "corvella/support/file_name.h"
#include "corvella/support/unicode_text.h"
#include "corvella/support/utf8.h"
#include "file_read.h"
#include "zip_source.h"

#include <fmt/format.h>

namespace corvella::audio {
namespace {

// The lower-cased extension, or the empty text when there is none or it is not valid UTF-8.
std::string lowered_extension(std::string_view extension) {
  // An empty extension matches no format, so such names end in the unsupported-format error.
  if (!support::is_valid_utf8(extension)) {
    return {};
  }
  return support::lower_case(extension);
}

std::expected<KaraokeSource, AudioError> load_plain(const std::filesystem::path& path,
                                                    std::string_view stem) {
  auto audio = read_whole_file(path);
  if (!audio) {
    return std::unexpected(std::move(audio.error()));
  }
  // The stem is kept as text with invalid UTF-8 replaced, and there is no CD+G.
  return KaraokeSource{std::move(*audio), support::utf8_lossy(stem), std::nullopt};
}

std::expected<KaraokeSource, AudioError> load_mp3(const std::filesystem::path& path,
                                                  std::string_view stem) {
  auto source = load_plain(path, stem);
  if (!source) {
    return source;
  }
  // A missing CD+G file is not an error, but one that is found and cannot be read fails the whole
  // load.
  if (const auto sibling = support::find_cdg_pair(path)) {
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
  const std::string_view name = support::file_name_of(path.native());
  const std::string_view stem = support::stem_of(name);
  const std::string extension = lowered_extension(support::extension_of(name));
  if (extension == "zip") {
    return load_zip_source(path);
  }
  if (extension == "mp3") {
    return load_mp3(path, stem);
  }
  if (extension == "mp4" || extension == "mkv" || extension == "avi") {
    return load_plain(path, stem);
  }
  return std::unexpected(
      AudioError::playback(fmt::format("Unsupported file format: {}", extension)));
}

} // namespace corvella::audio
