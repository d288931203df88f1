/*
 * Turns an unresolved guest name on a request into a real singer: the action either picks an
 * existing singer or adds a new one, then the guest name is dropped and the singer is added to the
 * request's singer list and to its rotation slot, when it has one. Name lookups use the singer
 * store's exact stage-name index.
 */
#include "corvella/rotation/engine/name_resolution.h"

#include "corvella/rotation/add_singer.h"
#include "corvella/rotation/engine/duplicate.h"

#include <algorithm>

namespace corvella::rotation {
namespace {

// The singers' present stage names ("Unknown" when gone), then the remaining guests.
std::vector<std::string> display_names(const SingerStore& store, const Request& request) {
  std::vector<std::string> names = store.stage_names(request.singer_ids);
  names.insert(names.end(), request.unresolved_guests.begin(), request.unresolved_guests.end());
  return names;
}

bool lists(const std::vector<SingerId>& singers, const SingerId& id) {
  return std::ranges::find(singers, id) != singers.end();
}

} // namespace

void resolve_name(Session& session, const RequestId& request_id, std::string_view guest,
                  const ResolveAction& action, const Context& ctx) {
  // The singer is chosen or created before the request is looked up.
  const SingerId singer = std::holds_alternative<ExistingSinger>(action)
                              ? std::get<ExistingSinger>(action).singer_id
                              : add_singer(session, std::get<NewSinger>(action).stage_name, ctx);
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr) {
    return;
  }
  auto& guests = request->unresolved_guests;
  // Only the first guest entry that matches the text exactly is erased.
  if (const auto it = std::ranges::find(guests, guest); it != guests.end()) {
    guests.erase(it);
  }
  if (!lists(request->singer_ids, singer)) {
    request->singer_ids.push_back(singer);
    // Display names are rebuilt only when a singer was actually added, with present stage names
    // first and the remaining guests after them.
    request->stage_names = display_names(session.singers, *request);
  }
  if (const auto slot = session.rotation.find_request_slot(*request)) {
    auto& occupied = std::get<Occupied>(session.rotation.slot(*slot));
    if (!lists(occupied.singer_ids, singer)) {
      occupied.singer_ids.push_back(singer);
    }
  }
}

void host_resolve_name(Session& session, const RequestId& request, std::string_view guest,
                       const ResolveAction& action, const Context& ctx) {
  resolve_name(session, request, guest, action, ctx);
}

std::optional<SingerId> find_matching_singer(const Session& session, std::string_view name) {
  const auto ids = session.singers.find_by_name(name);
  if (ids.empty()) {
    return std::nullopt;
  }
  // When several singers share the name, the first id in the index list for that name is returned.
  return ids.front();
}

} // namespace corvella::rotation
