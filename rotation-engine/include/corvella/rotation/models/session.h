// The whole live show: rotation, singers, bands, every request by id, the performed-song log,
// start and end times and two flags. Every engine operation takes it as its working state.
//
// The session owns everything in it. No engine operation removes a request: a request that ends
// keeps its entry with a final status. Pointers from `get_request` and `get_request_mut` stay
// valid only until the session next changes. Not synchronised: the owner keeps it behind one
// mutex and holds that mutex around every use.
#pragma once

#include "corvella/rotation/models/band.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/performed_log.h"
#include "corvella/rotation/models/request.h"
#include "corvella/rotation/models/rotation.h"
#include "corvella/rotation/models/singer_store.h"
#include "corvella/support/clock.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/time.h"

#include <optional>
#include <unordered_map>

namespace corvella::rotation {

struct Session {
  using RequestMap = std::unordered_map<RequestId, Request>;

  SessionId id = SessionId::nil();
  std::optional<GigId> gig_id;
  Rotation rotation;
  SingerStore singers;
  BandStore bands;
  RequestMap requests; // keyed by each request's own id; iteration order unspecified
  PerformedSongLog performed_log;
  support::UtcTime started_at{};
  std::optional<support::UtcTime> ended_at;
  bool is_active = true;
  bool is_playing = false; // a turn is being sung

  // An empty active session started now: no rounds, pointer at 0 and 0, no singers, bands,
  // requests or performed songs.
  [[nodiscard]] static Session
  create(SessionId id, const support::Clock& clock = support::SystemClock::instance());

  [[nodiscard]] const Request* get_request(const RequestId& id) const;
  [[nodiscard]] Request* get_request_mut(const RequestId& id);
  // The first request (in map order) whose status is Playing, or null when none is.
  [[nodiscard]] const Request* playing_request() const;
  [[nodiscard]] Request* playing_request();

  // The duplicate rule (engine/duplicate.h): true when the song is in the performed-song log or
  // held by a request in an active state.
  // `ignoring` names a request that does not count as a holder (a group being placed).
  [[nodiscard]] bool is_song_taken(const SongId& song, const RequestId* ignoring = nullptr) const;
  // Who holds the song: the present stage name of the first singer of its oldest log entry
  // ("Unknown" when that singer is gone), else of the first queued or playing request (in map
  // order) whose first singer is known; nothing otherwise.
  [[nodiscard]] std::optional<std::string> song_holder_name(const SongId& song) const;

  friend bool operator==(const Session&, const Session&) = default;
};

// A new empty session with a freshly drawn id.
[[nodiscard]] Session new_session(const Context& ctx = {});

// Marks the session ended now; nothing else changes. A second call moves `ended_at` on.
void end_session(Session& session, const support::Clock& clock = support::SystemClock::instance());

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::Session> {
  using S = corvella::rotation::Session;
  static constexpr std::string_view name = "Session";
  static constexpr auto fields = std::make_tuple(
      field("id", &S::id), optional_field("gig_id", &S::gig_id), field("rotation", &S::rotation),
      field("singers", &S::singers), field("bands", &S::bands), field("requests", &S::requests),
      field("performed_log", &S::performed_log), field("started_at", &S::started_at),
      optional_field("ended_at", &S::ended_at), field("is_active", &S::is_active),
      field("is_playing", &S::is_playing));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
