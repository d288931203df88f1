/*
 * Picks a song version: the default of a version group, or the best match for a preferred
 * manufacturer order.
 */
#include "corvella/rotation/models/song.h"

#include <algorithm>

namespace corvella::rotation::models::song {

const Song* VersionGroup::get_default() const {
  const auto it =
      std::ranges::find_if(versions, [&](const Song& s) { return s.id == default_version; });
  // nullptr when default_version names no listed version.
  return it == versions.end() ? nullptr : &*it;
}

const Song* ManufacturerPreference::pick_best(std::span<const Song> versions) const {
  if (versions.empty()) {
    return nullptr;
  }
  // Codes are tried in preference order, and the first version made by the earliest matching code
  // wins; otherwise the default-flagged version, else the first one.
  for (const std::string& code : codes) {
    const auto it =
        std::ranges::find_if(versions, [&](const Song& s) { return s.manufacturer == code; });
    if (it != versions.end()) {
      return &*it;
    }
  }
  const auto def = std::ranges::find_if(versions, [](const Song& s) { return s.is_default; });
  return def != versions.end() ? &*def : &versions.front();
}

} // namespace corvella::rotation::models::song
