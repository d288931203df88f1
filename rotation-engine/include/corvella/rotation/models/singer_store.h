// The singers of a session by id, with an index from exact stage name to the ids bearing it.
//
// Invariants kept by the operations: every stored singer's id occurs exactly once in the index,
// in the list under its stage name; no index list is empty (an emptied list loses its key);
// names compare as exact bytes. Lists keep the order in which singers received the name.
// A session file is loaded as stored: the index is not rebuilt from the singers.
// Not synchronised: it lives in the session, which its owner guards. References returned by
// `get` and `get_mut` stay valid only until the store next changes.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/singer.h"
#include "corvella/support/json_codec.h"

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvella::rotation {

class SingerStore {
public:
  using SingerMap = std::unordered_map<SingerId, Singer>;
  using NameIndex = std::unordered_map<std::string, std::vector<SingerId>>;

  // Stores the singer under its id and appends the id to its name's list. No check for a name
  // in use. An id already stored is replaced and first leaves its old name's list.
  void insert(Singer singer);

  [[nodiscard]] const Singer* get(const SingerId& id) const;
  [[nodiscard]] Singer* get_mut(const SingerId& id);
  [[nodiscard]] bool contains(const SingerId& id) const { return singers_.contains(id); }

  // The present stage name of each id, in order; `kUnknownSinger` for an id not stored. A paused
  // singer is named like any other.
  [[nodiscard]] std::vector<std::string> stage_names(std::span<const SingerId> ids) const;

  // Removes the singer and its id from its name's list; unknown ids change nothing.
  void remove(const SingerId& id);

  // A copy of the list stored under exactly `name`; empty when there is none.
  [[nodiscard]] std::vector<SingerId> find_by_name(std::string_view name) const;

  // Renames the singer and moves its id to the end of the new name's list (also when the name
  // is unchanged); unknown ids change nothing.
  void update_name(const SingerId& id, std::string new_name);

  // Every stored id in the map's (unspecified) iteration order.
  [[nodiscard]] std::vector<SingerId> all_ids() const;

  [[nodiscard]] const SingerMap& singers() const { return singers_; }
  [[nodiscard]] const NameIndex& by_stage_name() const { return by_stage_name_; }
  [[nodiscard]] bool empty() const { return singers_.empty(); }
  [[nodiscard]] std::size_t size() const { return singers_.size(); }

  friend bool operator==(const SingerStore&, const SingerStore&) = default;

private:
  friend struct support::json::Record<SingerStore>;

  void unlist(const std::string& name, const SingerId& id);

  SingerMap singers_;
  NameIndex by_stage_name_;
};

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::SingerStore> {
  using S = corvella::rotation::SingerStore;
  static constexpr std::string_view name = "SingerStore";
  static constexpr auto fields =
      std::make_tuple(field("singers", &S::singers_), field("by_stage_name", &S::by_stage_name_));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
