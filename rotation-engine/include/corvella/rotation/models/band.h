// Bands: named standing groups of singers, and the session's store of them with an index from
// each member to one band.
//
// A singer belongs to at most one band, the one `by_singer` names. `member_ids` is not kept in
// step with `by_singer`: a singer who joins a second band stays listed in the first band's
// members. Member ids are not checked against the singer store. Not synchronised (the store
// lives in the session); references returned by `get`, `get_mut` and `band_for_singer` stay
// valid only until the store next changes.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/clock.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/time.h"

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvella::rotation {

struct Band {
  BandId id = BandId::nil();
  std::string name;
  std::vector<SingerId> member_ids; // in the order given when the band was made
  support::UtcTime created_at{};

  // A band made now.
  [[nodiscard]] static Band create(BandId id, std::string name, std::vector<SingerId> member_ids,
                                   const support::Clock& clock = support::SystemClock::instance());

  [[nodiscard]] bool has_member(const SingerId& singer) const;
  // Removes every occurrence of the singer; the other members keep their order.
  void remove_member(const SingerId& singer);

  friend bool operator==(const Band&, const Band&) = default;
};

class BandStore {
public:
  using BandMap = std::unordered_map<BandId, Band>;
  using SingerIndex = std::unordered_map<SingerId, BandId>;

  // Points each member at the band (replacing earlier entries), then stores the band under its
  // id, replacing any band of that id. The bands that moving members came from are unchanged.
  BandId insert(Band band);

  [[nodiscard]] const Band* get(const BandId& id) const;
  [[nodiscard]] Band* get_mut(const BandId& id);
  // The band `by_singer` names for the singer, when it is stored.
  [[nodiscard]] const Band* band_for_singer(const SingerId& singer) const;
  // True for two or more singers who all belong to the same band.
  [[nodiscard]] bool is_same_band(std::span<const SingerId> singers) const;
  // Takes the singer out of its band. A band left with fewer than two members is dissolved (its
  // last member loses its index entry) and its id returned.
  std::optional<BandId> leave_band(const SingerId& singer);

  [[nodiscard]] const BandMap& bands() const { return bands_; }
  [[nodiscard]] const SingerIndex& by_singer() const { return by_singer_; }

  friend bool operator==(const BandStore&, const BandStore&) = default;

private:
  friend struct support::json::Record<BandStore>;

  BandMap bands_;
  SingerIndex by_singer_;
};

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::Band> {
  using B = corvella::rotation::Band;
  static constexpr std::string_view name = "Band";
  static constexpr auto fields =
      std::make_tuple(field("id", &B::id), field("name", &B::name),
                      field("member_ids", &B::member_ids), field("created_at", &B::created_at));
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <> struct corvella::support::json::Record<corvella::rotation::BandStore> {
  using S = corvella::rotation::BandStore;
  static constexpr std::string_view name = "BandStore";
  static constexpr auto fields =
      std::make_tuple(field("bands", &S::bands_), field("by_singer", &S::by_singer_));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
