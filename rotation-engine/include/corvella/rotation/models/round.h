// One round of the rotation: a numbered list of slots in play order. A slot is either occupied by
// one request (with the singers of that turn) or empty because its turn was vacated.
//
// Slots are never removed: vacating writes `Empty` in place, so later slots keep their indices.
// Inserting shifts the slot at the index and every later slot one place on; the requests of the
// shifted slots keep the positions they recorded. Plain value; not synchronised.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/support/json_codec.h"

#include <cstddef>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace corvella::rotation {

// A vacated slot.
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};

// A slot holding one turn: the request and its singers (never guest names).
struct Occupied {
  RequestId request_id = RequestId::nil();
  std::vector<SingerId> singer_ids;
  friend bool operator==(const Occupied&, const Occupied&) = default;
};

using RoundEntry = std::variant<Empty, Occupied>;

// False for `Empty`; for `Occupied`, whether its singers include `singer`.
[[nodiscard]] bool contains_singer(const RoundEntry& entry, const SingerId& singer);

struct Round {
  RoundNumber number = 0;
  std::vector<RoundEntry> entries;

  [[nodiscard]] bool has_singer(const SingerId& singer) const;
  // True when every slot is empty, also for a round without slots.
  [[nodiscard]] bool is_complete() const;
  // The index of the first occupied slot holding `request`.
  [[nodiscard]] std::optional<std::size_t> find_request(const RequestId& request) const;
  [[nodiscard]] std::size_t occupied_count() const;
  // True when no occupied slot lists any of `singers` (also for an empty list).
  [[nodiscard]] bool all_singers_free(std::span<const SingerId> singers) const;

  // The occupied slot at `index`, or null for an empty slot or an index past the end.
  [[nodiscard]] Occupied* occupied_at(std::size_t index);
  [[nodiscard]] const Occupied* occupied_at(std::size_t index) const;

  // Adds an occupied slot at the end; returns its index.
  std::size_t append(const RequestId& request, std::vector<SingerId> singers);
  // Inserts an occupied slot at `index`, shifting that slot and all later ones one place on.
  // An index beyond the slot count appends. Returns the index the slot went to.
  std::size_t insert_at(std::size_t index, const RequestId& request, std::vector<SingerId> singers);
  // Makes the slot at `index` empty; an index past the end does nothing.
  void remove_at(std::size_t index);
  void set_empty(std::size_t index) { remove_at(index); }

  friend bool operator==(const Round&, const Round&) = default;
};

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::Empty> {
  static constexpr std::string_view name = "Empty";
  static constexpr auto fields = std::make_tuple();
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <> struct corvella::support::json::Record<corvella::rotation::Occupied> {
  using O = corvella::rotation::Occupied;
  static constexpr std::string_view name = "Occupied";
  static constexpr auto fields =
      std::make_tuple(field("request_id", &O::request_id), field("singer_ids", &O::singer_ids));
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <> struct corvella::support::json::Record<corvella::rotation::Round> {
  using R = corvella::rotation::Round;
  static constexpr std::string_view name = "Round";
  static constexpr auto fields =
      std::make_tuple(field("number", &R::number), field("entries", &R::entries));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
