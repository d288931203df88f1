// The grouping of a catalog as rows, and the whole-table regroup written out plainly, statement
// by statement, as the reference that the import's regrouping is held to.
#pragma once

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace corvella::catalog::testing {

// The rows that grouping writes: songs by id, song_versions without their row ids, sorted.
inline std::vector<std::string> grouping_state(Connection& db) {
  auto st = Statement::prepare(
      db, "SELECT * FROM (SELECT 's' || id || ':' || artist || ':' || title || ':' || "
          "version_group_id || ':' || is_default_version AS r FROM songs ORDER BY id) "
          "UNION ALL SELECT * FROM (SELECT 'v' || version_group_id || ':' || song_id || ':' || "
          "manufacturer_code || ':' || disk_number || ':' || track_number || ':' || filename "
          "|| ':' || filepath || ':' || is_default AS r FROM song_versions ORDER BY r)");
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return collect_rows<std::string>(*st, [](const Statement& s) { return s.text_at(0); });
}

namespace reference {

inline Statement prepared(Connection& db, const char* sql) {
  auto st = Statement::prepare(db, sql);
  EXPECT_TRUE(st.has_value()) << sql << ": " << st.error().message();
  return std::move(*st);
}

template <class... Ts> void run(Statement& st, const Ts&... values) {
  auto r = st.run_with(values...);
  EXPECT_TRUE(r.has_value()) << r.error().message();
}

struct Member {
  std::int64_t id;
  std::string code, disk, track, filename, filepath;
};

// The whole-table regroup's statements, prepared once.
class WholeTableRegroup {
public:
  explicit WholeTableRegroup(Connection& db)
      : members_(prepared(db, "SELECT id, manufacturer_code, disk_number, track_number, "
                              "filename, filepath FROM songs WHERE artist = ? AND title = ? "
                              "ORDER BY id")),
        set_group_(prepared(db, "UPDATE songs SET version_group_id = ? WHERE artist = ? AND "
                                "title = ?")),
        clear_versions_(prepared(db, "DELETE FROM song_versions WHERE version_group_id = ?")),
        insert_version_(prepared(db, "INSERT INTO song_versions (version_group_id, song_id, "
                                     "manufacturer_code, disk_number, track_number, filename, "
                                     "filepath, is_default) VALUES (?, ?, ?, ?, ?, ?, ?, 0)")),
        versions_(prepared(db, "SELECT song_id, manufacturer_code FROM song_versions WHERE "
                               "version_group_id = ? ORDER BY id")),
        clear_songs_(prepared(db, "UPDATE songs SET is_default_version = 0 WHERE "
                                  "version_group_id = ?")),
        set_song_(prepared(db, "UPDATE songs SET is_default_version = 1 WHERE id = ?")),
        clear_flags_(prepared(db, "UPDATE song_versions SET is_default = 0 WHERE "
                                  "version_group_id = ?")),
        set_flags_(prepared(db, "UPDATE song_versions SET is_default = 1 WHERE song_id = ?")) {}

  void regroup(const std::string& artist, const std::string& title,
               const std::vector<std::string>& ranking) {
    members_.reset();
    EXPECT_TRUE(members_.bind_all(artist, title).has_value());
    const auto found =
        collect_rows<Member>(members_, [](const Statement& s) -> std::optional<Member> {
          return Member{*s.int64_at(0), *s.text_at(1), *s.text_at(2),
                        *s.text_at(3),  *s.text_at(4), *s.text_at(5)};
        });
    members_.reset();
    const std::int64_t group = found.front().id;
    run(set_group_, group, artist, title);
    run(clear_versions_, group);
    for (const Member& m : found) {
      run(insert_version_, group, m.id, m.code, m.disk, m.track, m.filename, m.filepath);
    }
    choose_default(group, ranking);
  }

private:
  // The default of `group` from its song_versions rows in row order and the ranking.
  void choose_default(std::int64_t group, const std::vector<std::string>& ranking) {
    versions_.reset();
    EXPECT_TRUE(versions_.bind(1, group).has_value());
    std::optional<std::int64_t> winner;
    std::size_t best_rank = 0;
    while (versions_.step().value_or(false)) {
      const std::int64_t id = *versions_.int64_at(0);
      const std::string code = *versions_.text_at(1);
      std::size_t rank = ranking.size();
      for (std::size_t i = 0; i < ranking.size(); ++i) {
        if (ranking[i] == code) {
          rank = i;
          break;
        }
      }
      const bool better = ranking.empty() ? id < winner.value_or(id + 1) : rank < best_rank;
      if (!winner || better) {
        winner = id;
        best_rank = rank;
      }
    }
    versions_.reset();
    if (!winner || *winner <= 0) {
      return;
    }
    run(clear_songs_, group);
    run(set_song_, *winner);
    run(clear_flags_, group);
    run(set_flags_, *winner);
  }

  Statement members_, set_group_, clear_versions_, insert_version_, versions_, clear_songs_,
      set_song_, clear_flags_, set_flags_;
};

} // namespace reference

// Regroups every key of the table, one after the other in artist-then-title order: songs with
// the same artist and a non-empty title, at least two of them, get the smallest id as their
// group, the group's song_versions rows are written anew in ascending id, and its default is
// chosen from the ranking.
inline void regroup_whole_table(Connection& db) {
  auto ranking = get_preference_ranking(db);
  ASSERT_TRUE(ranking.has_value());
  Statement keys = reference::prepared(db, "SELECT artist, title FROM songs GROUP BY artist, "
                                           "title HAVING COUNT(*) > 1 ORDER BY artist, title");
  struct Key {
    std::string artist, title;
  };
  const auto all = collect_rows<Key>(keys, [](const Statement& s) -> std::optional<Key> {
    return Key{*s.text_at(0), *s.text_at(1)};
  });
  keys.reset();
  reference::WholeTableRegroup regroup(db);
  ASSERT_TRUE(db.exec("BEGIN").has_value());
  for (const Key& key : all) {
    if (!key.title.empty()) {
      regroup.regroup(key.artist, key.title, *ranking);
    }
  }
  ASSERT_TRUE(db.exec("COMMIT").has_value());
}

// True when regrouping the whole table would change nothing of the grouping.
inline ::testing::AssertionResult grouped_as_whole_table(Connection& db) {
  const auto before = grouping_state(db);
  regroup_whole_table(db);
  const auto after = grouping_state(db);
  if (before == after) {
    return ::testing::AssertionSuccess();
  }
  std::size_t i = 0;
  while (i < before.size() && i < after.size() && before[i] == after[i]) {
    ++i;
  }
  return ::testing::AssertionFailure() << "a whole-table regroup changes row " << i << ": "
                                       << (i < before.size() ? before[i] : "(none)") << " becomes "
                                       << (i < after.size() ? after[i] : "(none)");
}

} // namespace corvella::catalog::testing
