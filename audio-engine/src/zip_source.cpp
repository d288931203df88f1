/*
 * Builds a KaraokeSource from a zip archive. It opens every entry in directory order and reads
 * whole each entry whose name ends in .mp3 or .cdg, ignoring case. It returns the MP3 bytes, the
 * MP3 name without its extension and the CDG bytes, if any.
 */
#include "zip_source.h"

#include "zip_archive.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvella::audio {
namespace {

// True when `name` ends with `suffix` (lower-case ASCII) ignoring ASCII letter case. Full
// lower-casing of the whole name could not change these last four ASCII bytes differently.
bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) {
    return false;
  }
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<long>(suffix.size()),
                    [](char want, char have) {
                      // Only the name's ASCII letters are folded, so the suffix must be in lower
                      // case: "Song.MP3" matches ".mp3".
                      return want == ((have >= 'A' && have <= 'Z') ? have - 'A' + 'a' : have);
                    });
}

} // namespace

std::expected<KaraokeSource, AudioError> load_zip_source(const std::filesystem::path& path) {
  auto archive = ZipArchive::open(path);
  if (!archive) {
    return std::unexpected(archive.error());
  }
  std::optional<std::vector<std::uint8_t>> mp3;
  std::string mp3_name;
  std::optional<std::vector<std::uint8_t>> cdg;
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    // Every entry is opened, so one that cannot be opened fails the whole load, even if it is not
    // audio.
    auto entry = archive->open_entry(i);
    if (!entry) {
      return std::unexpected(entry.error());
    }
    const bool is_mp3 = ends_with_ignoring_case(entry->name(), ".mp3");
    if (!is_mp3 && !ends_with_ignoring_case(entry->name(), ".cdg")) {
      continue;
    }
    auto bytes = entry->read_all();
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    // A later match replaces an earlier one, so the last MP3 and the last CDG in directory order
    // win.
    if (is_mp3) {
      mp3 = std::move(*bytes);
      mp3_name = entry->name();
    } else {
      cdg = std::move(*bytes);
    }
  }
  // The CDG is optional; only a missing MP3 fails, with Playback.
  if (!mp3) {
    return std::unexpected(
        AudioError::playback(fmt::format("No MP3 found in ZIP: {}", path.string())));
  }
  // The name ends in ".mp3", so a dot is always found: "dir/Song.Mp3" becomes "dir/Song", with its
  // folders kept.
  mp3_name.erase(mp3_name.rfind('.'));
  return KaraokeSource{std::move(*mp3), std::move(mp3_name), std::move(cdg)};
}

} // namespace corvella::audio
