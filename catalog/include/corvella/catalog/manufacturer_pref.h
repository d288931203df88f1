// The host's ranking of karaoke labels (manufacturer preference), which decides the default
// version of every version group.
//
// A code's rank is its position in the list read by preference_order, counted from 0; the stored
// order values only sort the list. Codes are matched exactly (bytes, case-sensitive).
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace corvella::catalog {

// One row of `manufacturer_pref`.
struct ManufacturerPref {
  std::int64_t id = 0;
  std::string manufacturer_code;
  std::int64_t preference_order = 0;

  friend bool operator==(const ManufacturerPref&, const ManufacturerPref&) = default;
};

// The stored ranking rows by preference_order; rows that do not read are skipped.
[[nodiscard]] std::expected<std::vector<ManufacturerPref>, CatalogError>
get_manufacturer_prefs(Connection& db);

// The ranking as used by the default choice: the codes by preference_order.
[[nodiscard]] std::expected<std::vector<std::string>, CatalogError>
get_preference_ranking(Connection& db);

// Replaces the ranking with `prefs` (code, order) in one transaction, then recomputes the
// default of every version group, each in autocommit mode. A repeated code refuses the whole
// list and keeps the old ranking.
[[nodiscard]] std::expected<void, CatalogError>
set_manufacturer_prefs(Connection& db, std::span<const std::pair<std::string, std::int64_t>> prefs);

} // namespace corvella::catalog

template <> struct corvella::support::json::Record<corvella::catalog::ManufacturerPref> {
  using ManufacturerPref = corvella::catalog::ManufacturerPref;
  static constexpr std::string_view name = "ManufacturerPref";
  static constexpr auto fields =
      std::make_tuple(field("id", &ManufacturerPref::id),
                      field("manufacturer_code", &ManufacturerPref::manufacturer_code),
                      field("preference_order", &ManufacturerPref::preference_order));
};
