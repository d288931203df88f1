// Stored song paths moved from one library folder to another. A song's `filepath` (and its
// `cdg_path`) is written relative to the library folder, or as the full path when the file lies
// outside it (see scanner.h, `make_relative`). When another folder becomes the library folder,
// every stored path is rewritten so that it leads to the same file from the new folder: relative
// to it when the file lies under it, the full path otherwise. A path that was relative to the old
// folder is taken as lying under it; a full path stays as it is until it falls under the folder.
//
// Pure path work, and the rewrite of the catalog's rows; the caller's thread.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace corvella::catalog {

// `stored`, written for the library folder `from`, rewritten for the folder `to`.
// REQUIRES: `from` and `to` are absolute.
[[nodiscard]] std::string rebase_path(std::string_view stored, const std::filesystem::path& from,
                                      const std::filesystem::path& to);

// The entries' `filepath` and `cdg_path`, written for `from`, rewritten for `to`.
// REQUIRES: `from` and `to` are absolute.
void rebase_entries(std::span<SongEntry> entries, const std::filesystem::path& from,
                    const std::filesystem::path& to);

// Rewrites the paths of every song (and of its `song_versions` rows) from the folder `from` to
// the folder `to`, inside the caller's open write transaction; a failure leaves it to the
// caller to roll back. Two rows whose paths come to name the same file are one song catalogued
// twice: the one with the smaller id stays, the other is deleted, and its version group is
// regrouped at once.
// REQUIRES: `from` and `to` are absolute; a transaction is open on `db`.
[[nodiscard]] std::expected<void, CatalogError> rebase_song_paths(Connection& db,
                                                                  const std::filesystem::path& from,
                                                                  const std::filesystem::path& to);

} // namespace corvella::catalog
