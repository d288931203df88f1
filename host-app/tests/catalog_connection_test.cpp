#include "corvella/host/library/catalog_connection.h"

#include "corvella/catalog/statement.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/library_change_handler.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <functional>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

class CatalogConnectionTest : public HostFixture {
protected:
  // The names of the tables in the database at `path`, in name order, joined by ",".
  static std::string tables(const fs::path& path) {
    auto db = open_catalog_connection(path);
    if (!db) {
      return db.error();
    }
    auto st = catalog::Statement::prepare(
        *db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
             "('songs', 'manufacturer_pref', 'break_tracks', 'app_settings') ORDER BY name");
    std::string names;
    while (st && st->step().value_or(false)) {
      names += (names.empty() ? "" : ",") + st->text_at(0).value_or("?");
    }
    return names;
  }
};

TEST_F(CatalogConnectionTest, EveryConnectionMakesTheSchemaAndOnlySettingsUsersTheirTable) {
  const fs::path library = temp_.path() / "library";
  write_song_file(library / "Abba - Waterloo.mp3");
  struct Case {
    std::string_view what;
    std::function<void(const fs::path& db_path)> open;
    std::string_view tables;
  };
  const Case cases[] = {
      {"the shared connection",
       [&](const fs::path& db_path) {
         state_->db.lock()->db_path = db_path;
         EXPECT_EQ(ok("get_song_count_cmd"), "0");
       },
       "app_settings,break_tracks,manufacturer_pref,songs"},
      {"the stored folder's reader",
       [](const fs::path& db_path) {
         EXPECT_EQ(load_persisted_library_path(db_path), std::nullopt);
       },
       "app_settings,break_tracks,manufacturer_pref,songs"},
      {"the watcher's start",
       [&](const fs::path& db_path) {
         state_->db.lock()->db_path = db_path;
         EXPECT_EQ(ok("start_library_watcher",
                      R"({"libraryPath": )" + json_string(library.string()) + "}"),
                   "null");
         EXPECT_EQ(ok("stop_library_watcher"), "null");
       },
       "app_settings,break_tracks,manufacturer_pref,songs"},
      {"the watcher's handler",
       [&](const fs::path& db_path) {
         LibraryChangeHandler handler(AppHandle(events_, windows_), library, db_path);
         handler(FolderEvent{FolderEventKind::Create, {library / "Abba - Waterloo.mp3"}});
         EXPECT_EQ(events_named(events_, "library-file-added").size(), 1U);
       },
       "break_tracks,manufacturer_pref,songs"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path db_path = temp_.path() / fmt::format("catalog-{}.db", n++);
    c.open(db_path);
    EXPECT_EQ(tables(db_path), c.tables) << c.what;
  }
}

} // namespace
} // namespace corvella::host::testing
