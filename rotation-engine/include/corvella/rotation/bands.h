// The session-wide band operations: make a band, take a singer out of one, and ask whether a list
// of singers is one band. Nothing is checked against the singer store. They work on the session's
// band store only and run under the session owner's lock like every engine operation.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <optional>
#include <span>
#include <string>

namespace corvella::rotation {

// Stores a new band made now with a fresh id; members of other bands move to it. Any list is
// accepted: empty, one member, repeated ids, unknown singers.
BandId create_band(Session& session, std::string name, std::vector<SingerId> member_ids,
                   const Context& ctx = {});

// Takes the singer out of their band; returns the id of the band when that dissolved it.
std::optional<BandId> leave_band(Session& session, const SingerId& singer);

// True for two or more singers who all belong to the same band.
[[nodiscard]] bool is_band_group(const Session& session, std::span<const SingerId> singers);

} // namespace corvella::rotation
