#include "corvella/host/library/library_folder.h"

#include "corvella/catalog/path_rebase.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <optional>
#include <system_error>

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

// The saved folder when it is another folder than `folder`.
std::optional<fs::path> other_saved_folder(catalog::Connection& db, const fs::path& folder) {
  std::optional<fs::path> saved = read_library_path(db);
  if (saved && same_folder(*saved, folder)) {
    return std::nullopt;
  }
  return saved;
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
                                                     const fs::path& folder) {
  // The settings table first, outside the transaction: its creation is schema work of its own.
  if (auto table = ensure_app_settings_table(db); !table) {
    return table;
  }
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(std::move(begun.error().detail));
  }
  const auto failed = [&db](std::string text) -> std::expected<void, std::string> {
    (void)db.exec("ROLLBACK");
    return std::unexpected(std::move(text));
  };
  if (const auto saved = other_saved_folder(db, folder)) {
    auto rebased = catalog::rebase_song_paths(db, absolute_folder(*saved), absolute_folder(folder));
    if (!rebased) {
      return failed(std::move(rebased.error().detail));
    }
  }
  if (auto stored = save_library_path_to_conn(db, folder); !stored) {
    return failed(std::move(stored.error()));
  }
  if (auto committed = db.exec("COMMIT"); !committed) {
    return failed(std::move(committed.error().detail));
  }
  return {};
}

void write_for_saved_folder(catalog::Connection& db, const fs::path& scanned,
                            std::span<catalog::SongEntry> entries) {
  if (const auto saved = other_saved_folder(db, scanned)) {
    catalog::rebase_entries(entries, absolute_folder(scanned), absolute_folder(*saved));
  }
}

} // namespace corvella::host
