/*
 * Reads the manufacturer ranking kept in `manufacturer_pref` and replaces it. Replacing it runs in
 * two phases: first the table is rewritten inside one transaction, then the default version of
 * every version group is chosen again under the new ranking.
 */
#include "corvella/catalog/manufacturer_pref.h"

#include "corvella/catalog/statement.h"
#include "default_chooser.h"
#include "transaction.h"

#include <optional>

namespace corvella::catalog {

std::expected<std::vector<ManufacturerPref>, CatalogError> get_manufacturer_prefs(Connection& db) {
  auto st = Statement::prepare(
      db, "SELECT id, manufacturer_code, preference_order FROM manufacturer_pref ORDER BY "
          "preference_order");
  if (!st) {
    return std::unexpected(st.error());
  }
  // The columns are read by position in the order the SELECT lists them: id, code, order. A row
  // where any of the three does not read gives no value.
  return collect_rows<ManufacturerPref>(*st,
                                        [](const Statement& s) -> std::optional<ManufacturerPref> {
                                          auto id = s.int64_at(0);
                                          auto code = s.text_at(1);
                                          auto order = s.int64_at(2);
                                          if (!id || !code || !order) {
                                            return std::nullopt;
                                          }
                                          return ManufacturerPref{*id, std::move(*code), *order};
                                        });
}

std::expected<std::vector<std::string>, CatalogError> get_preference_ranking(Connection& db) {
  auto st = db.cached("SELECT manufacturer_code FROM manufacturer_pref ORDER BY preference_order");
  if (!st) {
    return std::unexpected(st.error());
  }
  // The statement is a kept one, so it is reset before the read in case an earlier use left it
  // part way through its rows. It is reset again afterwards so that it does not hold a read open
  // on the connection.
  st->get().reset();
  auto ranking =
      collect_rows<std::string>(st->get(), [](const Statement& s) { return s.text_at(0); });
  st->get().reset();
  return ranking;
}

namespace {

std::expected<void, CatalogError>
replace_ranking(Connection& db, std::span<const std::pair<std::string, std::int64_t>> prefs) {
  // The old ranking is deleted wholesale rather than merged, so afterwards the table holds exactly
  // the pairs in `prefs`. An empty `prefs` leaves the table empty.
  if (auto cleared = db.exec("DELETE FROM manufacturer_pref"); !cleared) {
    return cleared;
  }
  auto insert = Statement::prepare(
      db, "INSERT INTO manufacturer_pref (manufacturer_code, preference_order) VALUES (?, ?)");
  if (!insert) {
    return std::unexpected(insert.error());
  }
  // The first insert that fails stops the loop, and its error becomes the result of the whole
  // replacement.
  for (const auto& [code, order] : prefs) {
    if (auto r = insert->run_with(code, order); !r) {
      return r;
    }
  }
  return {};
}

std::expected<std::vector<std::int64_t>, CatalogError> grouped_ids(Connection& db) {
  auto st = Statement::prepare(
      db, "SELECT DISTINCT version_group_id FROM songs WHERE version_group_id > 0");
  if (!st) {
    return std::unexpected(st.error());
  }
  return collect_rows<std::int64_t>(*st, [](const Statement& s) { return s.int64_at(0); });
}

} // namespace

std::expected<void, CatalogError>
set_manufacturer_prefs(Connection& db,
                       std::span<const std::pair<std::string, std::int64_t>> prefs) {
  // The new ranking must be committed before any group is visited, so that the ranking re-read for
  // each group is the new one.
  if (auto replaced = in_transaction(db, "BEGIN", [&] { return replace_ranking(db, prefs); });
      !replaced) {
    return replaced;
  }
  auto groups = grouped_ids(db);
  if (!groups) {
    return std::unexpected(groups.error());
  }
  auto chooser = DefaultChooser::prepare(db);
  if (!chooser) {
    return std::unexpected(chooser.error());
  }
  // Each group's default in autocommit mode, reading the ranking as set_default_version does.
  for (const std::int64_t group : *groups) {
    // The ranking is read again for every group rather than once for the whole loop. The first
    // group whose choice fails ends the loop, and any groups before it keep their new defaults.
    auto ranking = get_preference_ranking(db);
    if (!ranking) {
      return std::unexpected(ranking.error());
    }
    if (auto r = chooser->choose(group, *ranking); !r) {
      return r;
    }
  }
  return {};
}

} // namespace corvella::catalog
