/*
 * Stores singers by id with an index from exact stage name to ids. insert, update_name and remove
 * keep the index in step through unlist. Name lookups match the exact text, letter case included,
 * and several singers may share a name.
 */
#include "corvella/rotation/models/singer_store.h"

#include <algorithm>

namespace corvella::rotation {

void SingerStore::insert(Singer singer) {
  if (const auto it = singers_.find(singer.id); it != singers_.end()) {
    // Reinserting an id first unlists it under its old name, so a replacement with a new name is
    // not left under both.
    unlist(it->second.stage_name, singer.id);
  }
  by_stage_name_[singer.stage_name].push_back(singer.id);
  const SingerId id = singer.id;
  singers_.insert_or_assign(id, std::move(singer));
}

const Singer* SingerStore::get(const SingerId& id) const {
  const auto it = singers_.find(id);
  return it == singers_.end() ? nullptr : &it->second;
}

Singer* SingerStore::get_mut(const SingerId& id) {
  const auto it = singers_.find(id);
  return it == singers_.end() ? nullptr : &it->second;
}

std::vector<std::string> SingerStore::stage_names(std::span<const SingerId> ids) const {
  std::vector<std::string> names;
  names.reserve(ids.size());
  for (const SingerId& id : ids) {
    const Singer* singer = get(id);
    // Missing ids become kUnknownSinger in place, so names line up with the given ids.
    names.push_back(singer != nullptr ? singer->stage_name : std::string(kUnknownSinger));
  }
  return names;
}

void SingerStore::remove(const SingerId& id) {
  const auto it = singers_.find(id);
  if (it == singers_.end()) {
    return;
  }
  unlist(it->second.stage_name, id);
  singers_.erase(it);
}

std::vector<SingerId> SingerStore::find_by_name(std::string_view name) const {
  const auto it = by_stage_name_.find(std::string(name));
  // Returns a copy of the id list, or an empty one for an unknown name.
  return it == by_stage_name_.end() ? std::vector<SingerId>{} : it->second;
}

void SingerStore::update_name(const SingerId& id, std::string new_name) {
  Singer* singer = get_mut(id);
  if (singer == nullptr) {
    return;
  }
  // The new name is copied into the singer, then moved into the index.
  const std::string old_name = std::exchange(singer->stage_name, new_name);
  unlist(old_name, id);
  // Renaming to the same name unlists and re-appends the id, moving it to the end of that name's
  // list.
  by_stage_name_[std::move(new_name)].push_back(id);
}

std::vector<SingerId> SingerStore::all_ids() const {
  std::vector<SingerId> ids;
  ids.reserve(singers_.size());
  // Ids come in the map's iteration order.
  for (const auto& [id, singer] : singers_) {
    ids.push_back(id);
  }
  return ids;
}

// Drops every occurrence of `id` from the list under `name`, and the key once that empties the
// list. A list without the id (a loaded index may hold an empty one) is left as it is.
void SingerStore::unlist(const std::string& name, const SingerId& id) {
  const auto it = by_stage_name_.find(name);
  if (it == by_stage_name_.end()) {
    return;
  }
  if (std::erase(it->second, id) > 0 && it->second.empty()) {
    by_stage_name_.erase(it);
  }
}

} // namespace corvella::rotation
