/*
 * Keeps bands plus a reverse index from each singer to one band id. insert points every member at
 * the new band, overwriting any earlier entry, and leave_band removes a singer from both the index
 * and their band, dissolving the band once fewer than two members remain. band_for_singer and
 * is_same_band read only the index, so they see a singer's most recently indexed band.
 */
#include "corvella/rotation/models/band.h"

#include <algorithm>

namespace corvella::rotation {

Band Band::create(BandId id, std::string name, std::vector<SingerId> member_ids,
                  const support::Clock& clock) {
  return Band{id, std::move(name), std::move(member_ids), clock.now()};
}

bool Band::has_member(const SingerId& singer) const {
  return std::ranges::find(member_ids, singer) != member_ids.end();
}

void Band::remove_member(const SingerId& singer) {
  std::erase(member_ids, singer);
}

BandId BandStore::insert(Band band) {
  const BandId id = band.id;
  // A singer indexed under another band now maps to this one, while the older band still lists
  // them among its members.
  for (const SingerId& member : band.member_ids) {
    by_singer_.insert_or_assign(member, id);
  }
  bands_.insert_or_assign(id, std::move(band));
  return id;
}

const Band* BandStore::get(const BandId& id) const {
  const auto it = bands_.find(id);
  return it == bands_.end() ? nullptr : &it->second;
}

Band* BandStore::get_mut(const BandId& id) {
  const auto it = bands_.find(id);
  return it == bands_.end() ? nullptr : &it->second;
}

const Band* BandStore::band_for_singer(const SingerId& singer) const {
  const auto it = by_singer_.find(singer);
  return it == by_singer_.end() ? nullptr : get(it->second);
}

bool BandStore::is_same_band(std::span<const SingerId> singers) const {
  // Fewer than two singers never make a band, so an empty or solo list is false.
  if (singers.size() < 2) {
    return false;
  }
  const Band* first = band_for_singer(singers.front());
  if (first == nullptr) {
    return false;
  }
  return std::ranges::all_of(singers, [&](const SingerId& s) {
    const Band* band = band_for_singer(s);
    // Bands are compared by id; e.g. with a in band 1 and b in band 2, [a, b] yields false.
    return band != nullptr && band->id == first->id;
  });
}

std::optional<BandId> BandStore::leave_band(const SingerId& singer) {
  const auto entry = by_singer_.find(singer);
  if (entry == by_singer_.end()) {
    return std::nullopt;
  }
  const BandId band_id = entry->second;
  by_singer_.erase(entry);
  const auto it = bands_.find(band_id);
  // An index entry naming a band no longer stored is still dropped, and nothing is reported as
  // dissolved.
  if (it == bands_.end()) {
    return std::nullopt;
  }
  Band& band = it->second;
  band.remove_member(singer);
  // Two or more members left: the band stays, and nullopt means nothing was dissolved.
  if (band.member_ids.size() >= 2) {
    return std::nullopt;
  }
  if (band.member_ids.size() == 1) {
    // The last member keeps an entry that names another band they have joined since.
    const auto last = by_singer_.find(band.member_ids.front());
    if (last != by_singer_.end() && last->second == band_id) {
      by_singer_.erase(last);
    }
  }
  // With one or no members left the band is erased and its id returned.
  bands_.erase(it);
  return band_id;
}

} // namespace corvella::rotation
