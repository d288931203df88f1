// Read-only views of the rotation, built on demand for display and messages. Each slot carries
// its request's song id, the singers' display names (from the singer store at the time of the
// call) and a group flag. Views own copies of everything and do not refer back to the session.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/json_codec.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace corvella::rotation {

// An occupied slot as shown.
struct OccupiedView {
  RequestId request_id = RequestId::nil();
  SongId song_id = SongId::nil(); // a fresh random id when the slot's request is not in the session
  std::vector<SingerId> singer_ids;
  // Per singer id: the stage name, "{} [PAUSED]" when paused, or "Unknown"; then the request's
  // unresolved guest names.
  std::vector<std::string> singer_names;
  bool is_group = false; // singer ids plus guests number more than one
  friend bool operator==(const OccupiedView&, const OccupiedView&) = default;
};

using EntryView = std::variant<Empty, OccupiedView>;

struct RoundView {
  RoundNumber number = 0;
  std::vector<EntryView> entries; // one per slot, empty slots included
  friend bool operator==(const RoundView&, const RoundView&) = default;
};

struct RotationView {
  std::vector<RoundView> rounds;
  std::size_t current_round = 0;
  std::size_t current_position = 0;
  friend bool operator==(const RotationView&, const RotationView&) = default;
};

// Builds the view of the whole rotation; changes nothing.
[[nodiscard]] RotationView get_rotation_view(const Session& session, const Context& ctx = {});

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::OccupiedView> {
  using O = corvella::rotation::OccupiedView;
  static constexpr std::string_view name = "Occupied";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &O::request_id), field("song_id", &O::song_id),
                      field("singer_ids", &O::singer_ids), field("singer_names", &O::singer_names),
                      field("is_group", &O::is_group));
};

template <> struct corvella::support::json::Record<corvella::rotation::RoundView> {
  using R = corvella::rotation::RoundView;
  static constexpr std::string_view name = "RoundView";
  static constexpr auto fields =
      std::make_tuple(field("number", &R::number), field("entries", &R::entries));
};

template <> struct corvella::support::json::Record<corvella::rotation::RotationView> {
  using R = corvella::rotation::RotationView;
  static constexpr std::string_view name = "RotationView";
  static constexpr auto fields =
      std::make_tuple(field("rounds", &R::rounds), field("current_round", &R::current_round),
                      field("current_position", &R::current_position));
};
