/*
 * A round is a list of slots, each Empty or Occupied by a request and its singers. Removing a slot
 * sets it to Empty rather than erasing it, so later slots keep their indices; only insert_at
 * shifts them. A round is complete once every slot is Empty.
 */
#include "corvella/rotation/models/round.h"

#include <algorithm>

namespace corvella::rotation {

bool contains_singer(const RoundEntry& entry, const SingerId& singer) {
  const auto* occupied = std::get_if<Occupied>(&entry);
  return occupied != nullptr &&
         std::ranges::find(occupied->singer_ids, singer) != occupied->singer_ids.end();
}

bool Round::has_singer(const SingerId& singer) const {
  return std::ranges::any_of(entries,
                             [&](const RoundEntry& e) { return contains_singer(e, singer); });
}

bool Round::is_complete() const {
  // A round with no slots also counts as complete.
  return std::ranges::all_of(entries,
                             [](const RoundEntry& e) { return std::holds_alternative<Empty>(e); });
}

std::optional<std::size_t> Round::find_request(const RequestId& request) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Occupied* o = occupied_at(i);
    if (o != nullptr && o->request_id == request) {
      return i;
    }
  }
  return std::nullopt;
}

std::size_t Round::occupied_count() const {
  return static_cast<std::size_t>(std::ranges::count_if(
      entries, [](const RoundEntry& e) { return std::holds_alternative<Occupied>(e); }));
}

bool Round::all_singers_free(std::span<const SingerId> singers) const {
  // Every given singer must be absent; an empty list is always free.
  return std::ranges::none_of(singers, [&](const SingerId& s) { return has_singer(s); });
}

Occupied* Round::occupied_at(std::size_t index) {
  return index < entries.size() ? std::get_if<Occupied>(&entries[index]) : nullptr;
}

const Occupied* Round::occupied_at(std::size_t index) const {
  return index < entries.size() ? std::get_if<Occupied>(&entries[index]) : nullptr;
}

std::size_t Round::append(const RequestId& request, std::vector<SingerId> singers) {
  entries.emplace_back(Occupied{request, std::move(singers)});
  // The new slot is always last, so its index is the old size.
  return entries.size() - 1;
}

std::size_t Round::insert_at(std::size_t index, const RequestId& request,
                             std::vector<SingerId> singers) {
  // An index at or past the end appends, and the actual index is returned; e.g. with 5 slots,
  // asking for 9 gives 5.
  if (index >= entries.size()) {
    return append(request, std::move(singers));
  }
  // Later slots move up by one, so positions recorded for their requests now point one slot early;
  // find_request_slot recovers by scanning the round.
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index),
                 RoundEntry{Occupied{request, std::move(singers)}});
  return index;
}

void Round::remove_at(std::size_t index) {
  // An index out of range is ignored.
  if (index < entries.size()) {
    entries[index] = Empty{};
  }
}

} // namespace corvella::rotation
