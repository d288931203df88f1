// Stored song paths moved from one library folder to another. A song's `filepath` (and its
// `cdg_path`) is written relative to the library folder, or as the full path when the file lies
// outside it (see scanner.h, `make_relative`). When another folder becomes the library folder,
// every stored path is rewritten so that it leads to the same file from the new folder: relative
// to it when the file lies under it, the full path otherwise. A path that was relative to the old
// folder is taken as lying under it; a full path stays as it is until it falls under the folder.
//
// Files are compared as the file system resolves them: the folders, and the folder of each full
// path, with their links followed (as far as they exist), so that a file reached through a link
// to a folder and through the folder itself is one file. The names below the folder are taken as
// they are: the scanner does not follow the links it meets below a folder.
//
// Path work, and the rewrite of the catalog's rows; the caller's thread.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvella::catalog {

// Paths written for the folder `from` written for the folder `to`. Keeps the resolved folders of
// the full paths it met, so that a whole catalog costs a look-up per folder, not per file.
class PathRebase {
public:
  // REQUIRES: `from` and `to` are absolute.
  PathRebase(const std::filesystem::path& from, const std::filesystem::path& to);

  // `stored`, written for `from`, written for `to`.
  [[nodiscard]] std::string operator()(std::string_view stored);
  // The file `stored` (written for `from`) names, as a resolved full path.
  [[nodiscard]] std::string full(std::string_view stored);
  // The entry's `filepath` and `cdg_path`, written for `from`, rewritten for `to`.
  void rebase(SongEntry& entry);

private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  // The file `stored` names, as a full path's text (its folder resolved).
  std::string file(std::string_view stored);
  // The folder of full paths `folder`, resolved.
  const std::filesystem::path& resolved(std::string_view folder);

  std::filesystem::path from_; // resolved
  std::filesystem::path to_;   // resolved
  std::unordered_map<std::string, std::filesystem::path, TextHash, std::equal_to<>> folders_;
};

// A rewrite of stored paths that a second time changes nothing: rewrite(rewrite(p)) ==
// rewrite(p). Then a row that holds the path another row is given names the same file.
using PathRewrite = std::function<std::string(std::string_view)>;

// Runs in the last transaction of a rewrite, after its last rows, so that what it writes commits
// with them.
using LastWrite = std::function<std::expected<void, CatalogError>()>;

// Runs once a rewrite has rewritten every row, outside any transaction, before the transaction
// that runs its `last` (which first rewrites the rows written meanwhile). A failure ends the
// rewrite there.
using BeforeLast = std::function<std::expected<void, CatalogError>()>;

// Rewrites the paths of every song (and of its `song_versions` rows) with `rewrite`, in id order,
// in short transactions (see short_transactions.h), so that other writers take their turns; rows
// written meanwhile are rewritten too when their ids come. Two rows whose paths come to name the
// same file are one song catalogued twice: the one with the smaller id stays, the other is
// deleted and its version group regrouped, in the same transaction. `last` runs in the last
// transaction, after `before_last`. A failure rolls back its transaction and ends the rewrite;
// the earlier ones stay.
// REQUIRES: `db` is in autocommit mode; `rewrite` changes nothing a second time.
[[nodiscard]] std::expected<void, CatalogError>
rewrite_song_paths(Connection& db, const PathRewrite& rewrite, const LastWrite& last = {},
                   const BeforeLast& before_last = {});

// What a move of the stored paths writes beside them (each may be empty).
struct MoveSteps {
  BeforeLast before_all_full;           // once every path is full, before `all_full`
  LastWrite all_full;                   // in the transaction of the last full path
  std::function<void()> after_all_full; // once that has committed
  LastWrite all_moved;                  // in the transaction of the last moved path
};

// Moves every stored path from the folder `from` to the folder `to` in two rewrites, each of
// whose transactions leaves every song leading to its file from `from` or from `to`: first every
// path becomes the full path of its file (which leads to it from anywhere), and `steps.all_full`
// commits with the last of them (there the folder saved for the paths changes); then the paths
// of the files under `to` become relative to it, and `steps.all_moved` commits with the last.
// REQUIRES: `from` and `to` are absolute; `db` is in autocommit mode.
[[nodiscard]] std::expected<void, CatalogError> move_song_paths(Connection& db,
                                                                const std::filesystem::path& from,
                                                                const std::filesystem::path& to,
                                                                const MoveSteps& steps = {});

} // namespace corvella::catalog
