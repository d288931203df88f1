// DefaultChooser: the default-version choice of one version group, with its statements prepared
// once so that an import or a preference change can run it for many groups.
//
// Borrows the connection; the connection must outlive the chooser. Statements are reset after
// every use, so none holds a read open between calls.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/statement.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace corvella::catalog {

// One version of a group, as the default choice reads it.
struct VersionRow {
  std::int64_t song_id = 0;
  std::string manufacturer_code;
};

// The default among `rows` (in row order; REQUIRES: not empty): with a ranking, the first row
// of the best-ranked code (a code not in the ranking ranks after every listed one); with an
// empty ranking, the smallest song id.
[[nodiscard]] std::int64_t default_winner(std::span<const VersionRow> rows,
                                          std::span<const std::string> ranking);

class DefaultChooser {
public:
  [[nodiscard]] static std::expected<DefaultChooser, CatalogError> prepare(Connection& db);

  // Chooses the group's default from its song_versions rows and the ranking and writes it.
  [[nodiscard]] std::expected<void, CatalogError> choose(std::int64_t version_group_id,
                                                         std::span<const std::string> ranking);

private:
  struct Statements {
    Statement versions;
    Statement clear_songs;
    Statement set_song;
    Statement clear_versions;
    Statement set_versions;
  };
  explicit DefaultChooser(Statements statements) : st_(std::move(statements)) {}

  Statements st_;
};

} // namespace corvella::catalog
