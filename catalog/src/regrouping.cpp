#include "regrouping.h"

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"
#include "corvella/support/log.h"
#include "default_chooser.h"
#include "owed_regroups.h"
#include "short_transactions.h"
#include "transaction.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <optional>
#include <span>

namespace corvella::catalog::detail {

namespace {

constexpr const char* kSharedKeys =
    "SELECT artist, title FROM songs GROUP BY artist, title HAVING COUNT(*) > 1";
constexpr const char* kMembers =
    "SELECT id, manufacturer_code, disk_number, track_number, filename, filepath\n"
    "FROM songs WHERE artist = ? AND title = ?";
constexpr const char* kSetGroup =
    "UPDATE songs SET version_group_id = ? WHERE artist = ? AND title = ?";
constexpr const char* kClearGroupVersions = "DELETE FROM song_versions WHERE version_group_id = ?";
constexpr const char* kInsertVersion =
    "INSERT OR REPLACE INTO song_versions\n"
    "(version_group_id, song_id, manufacturer_code, disk_number, track_number, filename, "
    "filepath, is_default)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, 0)";

struct Member {
  std::int64_t id = 0;
  std::string manufacturer_code;
  std::string disk_number;
  std::string track_number;
  std::string filename;
  std::string filepath;
};

std::optional<Member> read_member(const Statement& s) {
  auto id = s.int64_at(0);
  auto code = s.text_at(1);
  auto disk = s.text_at(2);
  auto track = s.text_at(3);
  auto filename = s.text_at(4);
  auto filepath = s.text_at(5);
  if (!id || !code || !disk || !track || !filename || !filepath) {
    return std::nullopt;
  }
  return Member{*id,
                std::move(*code),
                std::move(*disk),
                std::move(*track),
                std::move(*filename),
                std::move(*filepath)};
}

// The regrouping's statements, prepared once per run.
class Regrouper {
public:
  static std::expected<Regrouper, CatalogError> prepare(Connection& db) {
    std::vector<Statement> st;
    for (const char* text : {kMembers, kSetGroup, kClearGroupVersions, kInsertVersion}) {
      auto prepared = Statement::prepare(db, text);
      if (!prepared) {
        return std::unexpected(prepared.error());
      }
      st.push_back(std::move(*prepared));
    }
    auto chooser = DefaultChooser::prepare(db);
    if (!chooser) {
      return std::unexpected(chooser.error());
    }
    return Regrouper(std::move(st), std::move(*chooser));
  }

  std::expected<void, CatalogError> regroup(const GroupKey& key,
                                            std::span<const std::string> ranking) {
    if (key.title.empty()) {
      // Files named by their label code alone would otherwise all become versions of one song.
      return {};
    }
    auto found = members(key);
    if (!found) {
      return std::unexpected(found.error());
    }
    if (found->size() < 2) {
      return {};
    }
    const std::int64_t id =
        std::min_element(found->begin(), found->end(), [](const Member& a, const Member& b) {
          return a.id < b.id;
        })->id;
    if (id <= 0) {
      // Ids 0 and below are not valid group ids (0 means "no group"); leave such songs alone.
      support::log_warn(fmt::format("catalog import: group '{}' - '{}' has song id {}; skipped",
                                    key.artist, key.title, id));
      return {};
    }
    if (auto r = set_group_.run_with(id, key.artist, key.title); !r) {
      return r;
    }
    if (auto r = clear_versions_.run_with(id); !r) {
      return r;
    }
    for (const Member& m : *found) {
      if (auto r = insert_version_.run_with(id, m.id, m.manufacturer_code, m.disk_number,
                                            m.track_number, m.filename, m.filepath);
          !r) {
        return r;
      }
    }
    return chooser_.choose(id, ranking);
  }

private:
  Regrouper(std::vector<Statement> st, DefaultChooser chooser)
      : members_(std::move(st[0])), set_group_(std::move(st[1])), clear_versions_(std::move(st[2])),
        insert_version_(std::move(st[3])), chooser_(std::move(chooser)) {}

  // The key's songs in the order the index on artist and title gives them (ascending id).
  std::expected<std::vector<Member>, CatalogError> members(const GroupKey& key) {
    members_.reset();
    if (auto bound = members_.bind_all(key.artist, key.title); !bound) {
      return std::unexpected(bound.error());
    }
    auto rows = collect_rows<Member>(members_, read_member);
    members_.reset();
    return rows;
  }

  Statement members_;
  Statement set_group_;
  Statement clear_versions_;
  Statement insert_version_;
  DefaultChooser chooser_;
};

// From this many keys on, the keys with fewer than two songs are left out first with one query
// over the table rather than looked at one by one.
constexpr std::size_t kManyKeys = 256;

// The keys that more than one song has, in artist-then-title order.
std::expected<std::vector<GroupKey>, CatalogError> shared_keys(Connection& db) {
  auto st = Statement::prepare(db, kSharedKeys);
  if (!st) {
    return std::unexpected(st.error());
  }
  auto shared = collect_rows<GroupKey>(*st, [](const Statement& s) -> std::optional<GroupKey> {
    auto artist = s.text_at(0);
    auto title = s.text_at(1);
    if (!artist || !title) {
      return std::nullopt;
    }
    return GroupKey{std::move(*artist), std::move(*title)};
  });
  std::sort(shared.begin(), shared.end());
  return shared;
}

// The keys of `keys` (sorted) that more than one song has. Songs written meanwhile by another
// connection are regrouped by that connection's own import.
std::expected<std::vector<GroupKey>, CatalogError>
keys_of_several_songs(Connection& db, const std::vector<GroupKey>& keys) {
  auto shared = shared_keys(db);
  if (!shared) {
    return std::unexpected(shared.error());
  }
  std::vector<GroupKey> both;
  std::set_intersection(keys.begin(), keys.end(), shared->begin(), shared->end(),
                        std::back_inserter(both));
  return both;
}

// The keys to regroup: `keys` and the owed ones, or every key when the whole table is owed.
std::expected<std::vector<GroupKey>, CatalogError>
keys_to_regroup(Connection& db, std::vector<GroupKey> keys, const OwedRegroups& owed) {
  if (owed.whole_table) {
    return shared_keys(db);
  }
  keys.insert(keys.end(), owed.keys.begin(), owed.keys.end());
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() >= kManyKeys) {
    return keys_of_several_songs(db, keys);
  }
  return keys;
}

} // namespace

std::expected<void, CatalogError> regroup_keys(Connection& db, std::vector<GroupKey> keys,
                                               std::optional<std::int64_t> own_mark) {
  auto owed = read_owed_regroups(db, own_mark);
  if (!owed) {
    return std::unexpected(owed.error());
  }
  auto to_regroup = keys_to_regroup(db, std::move(keys), *owed);
  if (!to_regroup) {
    return std::unexpected(to_regroup.error());
  }
  keys = std::move(*to_regroup);
  // What was owed is settled in the transaction that regroups the last key.
  const auto settle = [&](bool last) -> std::expected<void, CatalogError> {
    return last ? settle_owed_regroups(db, owed->ids) : std::expected<void, CatalogError>{};
  };
  if (keys.empty()) {
    if (owed->ids.empty()) {
      return {};
    }
    return in_transaction(db, "BEGIN IMMEDIATE", [&] { return settle(true); });
  }
  auto regrouper = Regrouper::prepare(db);
  if (!regrouper) {
    return std::unexpected(regrouper.error());
  }
  std::vector<std::string> ranking;
  const auto read_ranking = [&]() -> std::expected<void, CatalogError> {
    auto read = get_preference_ranking(db);
    if (!read) {
      return std::unexpected(read.error());
    }
    ranking = std::move(*read);
    return {};
  };
  return in_short_transactions(
      db, keys.size(), read_ranking,
      [&](std::size_t i) { return regrouper->regroup(keys[i], ranking); }, settle, [] {});
}

} // namespace corvella::catalog::detail
