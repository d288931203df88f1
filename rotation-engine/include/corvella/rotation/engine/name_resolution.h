// Guest names: a group request may list guests who are not singers of the session; the host can
// turn one into an existing or a new singer. Runs under the owner's session lock.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/json_codec.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvella::rotation {

struct ExistingSinger {
  SingerId singer_id = SingerId::nil(); // not checked against the singer store
  friend bool operator==(const ExistingSinger&, const ExistingSinger&) = default;
};

struct NewSinger {
  std::string stage_name;
  friend bool operator==(const NewSinger&, const NewSinger&) = default;
};

using ResolveAction = std::variant<ExistingSinger, NewSinger>;

// Resolves `guest` of the request to a singer: a new singer is stored first (even when the
// request is unknown). The first guest entry equal to `guest` (exactly) leaves the request; the
// singer joins its singers (stage names rebuilt from the store, then the remaining guests) and its
// slot, unless already there. The request's state is not changed.
void resolve_name(Session& session, const RequestId& request, std::string_view guest,
                  const ResolveAction& action, const Context& ctx = {});
void host_resolve_name(Session& session, const RequestId& request, std::string_view guest,
                       const ResolveAction& action, const Context& ctx = {});

// The first singer listed under exactly that stage name.
[[nodiscard]] std::optional<SingerId> find_matching_singer(const Session& session,
                                                           std::string_view name);

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::ExistingSinger> {
  using E = corvella::rotation::ExistingSinger;
  static constexpr std::string_view name = "ExistingSinger";
  static constexpr auto fields = std::make_tuple(field("singer_id", &E::singer_id));
};

template <> struct corvella::support::json::Record<corvella::rotation::NewSinger> {
  using N = corvella::rotation::NewSinger;
  static constexpr std::string_view name = "NewSinger";
  static constexpr auto fields = std::make_tuple(field("stage_name", &N::stage_name));
};
