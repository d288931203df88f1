#include "corvella/host/library/library_folder.h"

#include "corvella/catalog/path_rebase.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <utility>

namespace corvella::host {

namespace {

namespace fs = std::filesystem;

// The folder as an absolute, normal path without a trailing separator.
fs::path absolute_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  if (ec) {
    absolute = folder.lexically_normal();
  }
  return absolute.has_filename() || !absolute.has_parent_path() || absolute == absolute.root_path()
             ? absolute
             : absolute.parent_path();
}

std::unexpected<catalog::CatalogError> database_error(std::string text) {
  return std::unexpected(catalog::CatalogError::database(std::move(text)));
}

} // namespace

std::expected<void, std::string> require_directory(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    return {};
  }
  return std::unexpected(
      fmt::format("Library path is not a directory: {}", support::utf8_lossy(path.native())));
}

bool same_folder(const fs::path& a, const fs::path& b) {
  return absolute_folder(a) == absolute_folder(b);
}

std::expected<void, std::string> make_library_folder(catalog::Connection& db,
                                                     const fs::path& folder,
                                                     const std::function<void()>& on_saved) {
  if (auto table = ensure_app_settings_table(db); !table) {
    return table;
  }
  const fs::path to = absolute_folder(folder);
  const std::optional<fs::path> saved = read_library_path(db);
  const fs::path from = saved ? absolute_folder(*saved) : to;
  if (!read_paths_moving(db) && catalog::PathRebase(from, to).same_folder()) {
    if (auto stored = save_library_path_to_conn(db, folder); !stored) {
      return stored;
    }
    if (on_saved) {
      on_saved();
    }
    return {};
  }
  if (auto marked = save_paths_moving(db, true); !marked) {
    return marked;
  }
  const auto written =
      [](std::expected<void, std::string> done) -> std::expected<void, catalog::CatalogError> {
    return done ? std::expected<void, catalog::CatalogError>{}
                : database_error(std::move(done.error()));
  };
  const catalog::MoveSteps steps{
      .all_full = [&] { return written(save_library_path_to_conn(db, folder)); },
      .after_all_full = on_saved,
      .all_moved = [&] { return written(save_paths_moving(db, false)); },
  };
  if (auto moved = catalog::move_song_paths(db, from, to, steps); !moved) {
    return std::unexpected(std::move(moved.error().detail));
  }
  return {};
}

catalog::PathTarget paths_for_saved_folder(const fs::path& scanned, WhenNoneSaved when_none) {
  return [scanned, when_none](catalog::Connection& db)
             -> std::expected<std::optional<catalog::PathRebase>, catalog::CatalogError> {
    const std::optional<fs::path> saved = read_library_path(db);
    if (!saved) {
      if (when_none == WhenNoneSaved::WriteAsScanned) {
        return std::nullopt;
      }
      if (auto stored = save_library_path_to_conn(db, scanned); !stored) {
        return database_error(std::move(stored.error()));
      }
      return std::nullopt;
    }
    if (same_folder(*saved, scanned)) {
      return std::nullopt;
    }
    return catalog::PathRebase(absolute_folder(scanned), absolute_folder(*saved));
  };
}

} // namespace corvella::host
