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

std::unexpected<catalog::CatalogError> database_error(std::string text) {
  return std::unexpected(catalog::CatalogError::database(std::move(text)));
}

} // namespace

fs::path resolved_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) {
    absolute = folder;
  }
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) {
    resolved = absolute.lexically_normal();
  }
  return resolved.has_filename() || !resolved.has_parent_path() || resolved == resolved.root_path()
             ? resolved
             : resolved.parent_path();
}

std::expected<fs::path, std::string> require_directory(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    return resolved_folder(path);
  }
  return std::unexpected(
      fmt::format("Library path is not a directory: {}", support::utf8_lossy(path.native())));
}

std::expected<void, std::string> make_library_folder(catalog::Connection& db,
                                                     const fs::path& folder,
                                                     const std::function<void()>& on_saved,
                                                     const BeforeSave& ready) {
  if (auto table = ensure_app_settings_table(db); !table) {
    return table;
  }
  const fs::path to = resolved_folder(folder);
  const std::optional<fs::path> saved = read_library_path(db);
  const fs::path from = saved ? resolved_folder(*saved) : to;
  if (!read_paths_moving(db) && from == to) {
    if (ready) {
      if (auto is_ready = ready(); !is_ready) {
        return is_ready;
      }
    }
    if (auto stored = save_library_path_to_conn(db, to); !stored) {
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
      .before_all_full =
          ready ? catalog::BeforeLast([&] { return written(ready()); }) : catalog::BeforeLast(),
      .all_full = [&] { return written(save_library_path_to_conn(db, to)); },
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
    const fs::path from = resolved_folder(scanned);
    if (!saved) {
      if (when_none == WhenNoneSaved::WriteAsScanned) {
        return std::nullopt;
      }
      if (auto stored = save_library_path_to_conn(db, from); !stored) {
        return database_error(std::move(stored.error()));
      }
      return std::nullopt;
    }
    const fs::path to = resolved_folder(*saved);
    if (from == to) {
      return std::nullopt;
    }
    return catalog::PathRebase(from, to);
  };
}

} // namespace corvella::host
