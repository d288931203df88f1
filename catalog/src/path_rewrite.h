// The rewrite of every stored song path by a function of the path: the rows of `songs` (their
// `filepath` and `cdg_path`) and the paths of their `song_versions` rows, in id order, in short
// transactions (see short_transactions.h), so that other writers take their turns between them;
// rows written meanwhile are rewritten too when their ids come. Each step rewrites a range of
// ids set-wise: one statement computes the range's new paths into a temporary table, through the
// function registered on the connection for the rewrite's life as the SQL function
// `rewritten_path`, and one statement writes them. Two rows whose paths come to name one file
// are one song catalogued twice: the one with the smaller id stays, the other is deleted and its
// version group regrouped, in the same transaction (a range where that happens is rewritten row
// by row).
//
// Borrows the caller's connection (in autocommit mode) for the call; the caller's thread.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace corvella::catalog::detail {

// A rewrite of stored paths that a second time changes nothing: rewrite(rewrite(p)) ==
// rewrite(p). Then a row that holds the path another row is given names the same file.
using PathRewrite = std::function<std::string(std::string_view)>;

// What the last transaction of a rewrite writes after its last rows, so that it commits with
// them.
using WithLastRows = std::function<std::expected<void, CatalogError>()>;

// Rewrites every stored path with `rewrite`; `last` (when given) runs in the last transaction. A
// failure rolls back its transaction and ends the rewrite; the earlier ones stay. A path that is
// not a text is not one of ours, and stays as it is.
// REQUIRES: `db` is in autocommit mode; `rewrite` changes nothing a second time.
[[nodiscard]] std::expected<void, CatalogError>
rewrite_song_paths(Connection& db, const PathRewrite& rewrite, const WithLastRows& last = {});

} // namespace corvella::catalog::detail
