/*
 * Runs the catalog commands through the fixture against a temporary catalog. The checks cover
 * counts and search on an empty catalog, the field order of search answers, how paging is clamped,
 * version defaults chosen by manufacturer preference, and which errors leave the catalog and its
 * connection as they were. The helpers write song files under one library folder and scan it, and
 * send searches with JSON-quoted queries.
 */
#include "corvella/host/commands/catalog_commands.h"

#include "host_fixture.h"
#include "library_test_support.h"

namespace corvella::host::testing {
namespace {

class CatalogCommandsTest : public HostFixture {
protected:
  // Scans a library of the named files (relative paths) into the catalog.
  void scan_files(std::initializer_list<std::string_view> names) {
    const std::filesystem::path library = temp_.path() / "library";
    std::filesystem::create_directories(library);
    for (std::string_view name : names) {
      write_song_file(library / name);
    }
    // The same folder is scanned on every call, so files written by earlier calls stay in the
    // library. A file already in the catalog keeps its id.
    ok("scan_library_cmd", R"({"libraryPath": )" + json_string(library.string()) + "}");
  }

  std::string search(std::string_view query, long page, long page_size) {
    // Doubled braces give literal braces in fmt. The query is JSON-quoted, while page and page
    // size are written as raw numbers.
    return ok("search_songs_cmd", fmt::format(R"({{"query": {}, "page": {}, "pageSize": {}}})",
                                              json_string(query), page, page_size));
  }
};

TEST_F(CatalogCommandsTest, EmptyCatalogCountsZeroAndListsNothing) {
  EXPECT_EQ(ok("get_song_count_cmd"), "0");
  EXPECT_EQ(search("", 1, 20), R"({"songs":[],"total_count":0,"page":1,"page_size":20,)"
                               R"("has_more":false})");
  EXPECT_EQ(ok("get_manufacturer_prefs_cmd"), "[]");
  // An unknown version group answers an empty list, not a refusal.
  EXPECT_EQ(ok("get_song_versions_cmd", R"({"versionGroupId": 99})"), "[]");
}

TEST_F(CatalogCommandsTest, SearchWritesSongsInFieldOrder) {
  scan_files({"SC1001-01 - Abba - Waterloo.mp3", "SC1001-01 - Abba - Waterloo.cdg"});
  // date_added differs on every run, so it is compared through without_dates. The .cdg with the
  // same stem becomes cdg_path and makes the format "mp3g". Paths are relative to the library
  // folder.
  EXPECT_EQ(without_dates(search("Waterloo", 1, 10)),
            R"({"songs":[{"id":1,"artist":"Abba","title":"Waterloo","manufacturer_code":"SC",)"
            R"("disk_number":"1001","track_number":"01",)"
            R"("filename":"SC1001-01 - Abba - Waterloo.mp3",)"
            R"("filepath":"SC1001-01 - Abba - Waterloo.mp3","format":"mp3g",)"
            R"("cdg_path":"SC1001-01 - Abba - Waterloo.cdg","version_group_id":0,)"
            R"("is_default_version":true,"play_count":0,"date_added":"*"}],)"
            R"("total_count":1,"page":1,"page_size":10,"has_more":false})");
  // A query of a single space still lists the song, which carries its date_added.
  const std::string listed = search(" ", 1, 10);
  EXPECT_NE(listed.find(R"("date_added":")"), std::string::npos);
  EXPECT_EQ(ok("get_song_count_cmd"), "1");
}

// Blank queries sort by artist. A page below 1 becomes 1, and the page size is held between 1 and
// 500. has_more is page × size < total: page 1 of size 2 gives 2 < 3, so true. Page 3 with size -1
// becomes size 1, giving 3 < 3, so false. A page past the end lists nothing and keeps its number.
TEST_F(CatalogCommandsTest, BlankQueryPagesByArtistAndPagingIsClamped) {
  scan_files({"C - Three.mp3", "A - One.mp3", "B - Two.mp3"});
  struct Case {
    long page, page_size;
    std::string_view titles; // the page's titles, in order
    std::string_view tail;   // from "total_count" on
  };
  const Case cases[] = {
      {1, 2, "One,Two", R"("total_count":3,"page":1,"page_size":2,"has_more":true})"},
      {2, 2, "Three", R"("total_count":3,"page":2,"page_size":2,"has_more":false})"},
      {5, 2, "", R"("total_count":3,"page":5,"page_size":2,"has_more":false})"},
      {0, 2, "One,Two", R"("total_count":3,"page":1,"page_size":2,"has_more":true})"},
      {-3, 2, "One,Two", R"("total_count":3,"page":1,"page_size":2,"has_more":true})"},
      {1, 0, "One", R"("total_count":3,"page":1,"page_size":1,"has_more":true})"},
      {3, -1, "Three", R"("total_count":3,"page":3,"page_size":1,"has_more":false})"},
      {1, 100000, "One,Two,Three", R"("total_count":3,"page":1,"page_size":500,"has_more":false})"},
  };
  for (const Case& c : cases) {
    const std::string json = search("", c.page, c.page_size);
    std::string titles;
    // 9 is the length of `"title":"`. Each title runs to the next quote, which holds for these
    // titles.
    for (std::size_t at = json.find(R"("title":")"); at != std::string::npos;
         at = json.find(R"("title":")", at + 1)) {
      const std::size_t start = at + 9;
      if (!titles.empty()) {
        titles += ',';
      }
      titles += json.substr(start, json.find('"', start) - start);
    }
    EXPECT_EQ(titles, c.titles) << c.page << " " << c.page_size;
    EXPECT_TRUE(json.ends_with(c.tail)) << json;
  }
}

// Songs with the same artist and title form one version group, identified here by group 1.
// first_code reads the manufacturer of the first version listed; 21 is the length of
// `"manufacturer_code":"` and codes here are two letters long.
TEST_F(CatalogCommandsTest, VersionsAndTheirDefaultFollowTheManufacturerPreferences) {
  scan_files({"SC1-01 - Abba - Waterloo.mp3"}); // id 1
  scan_files({"ZM2-02 - Abba - Waterloo.mp3"}); // id 2; the first keeps its id
  const auto first_code = [&] {
    const std::string json = ok("get_song_versions_cmd", R"({"versionGroupId": 1})");
    const std::size_t at = json.find(R"("manufacturer_code":")");
    return at == std::string::npos ? std::string() : json.substr(at + 21, 2);
  };
  EXPECT_EQ(first_code(), "SC") << "lowest id without preferences";
  // Each pair is a code and its preference order, and the lower order comes first, so ZM leads.
  EXPECT_EQ(ok("set_manufacturer_prefs_cmd", R"({"prefs": [["ZM", 1], ["SC", 2]]})"), "null");
  EXPECT_EQ(ok("get_manufacturer_prefs_cmd"),
            R"([{"id":1,"manufacturer_code":"ZM","preference_order":1},)"
            R"({"id":2,"manufacturer_code":"SC","preference_order":2}])");
  EXPECT_EQ(first_code(), "ZM");
  // A default set explicitly for song 1 outranks the preferences, and it stays after the
  // preferences are cleared.
  EXPECT_EQ(ok("set_version_default_cmd", R"({"songId": 1})"), "null");
  EXPECT_EQ(first_code(), "SC");
  EXPECT_EQ(ok("set_manufacturer_prefs_cmd", R"({"prefs": []})"), "null");
  EXPECT_EQ(ok("get_manufacturer_prefs_cmd"), "[]");
  EXPECT_EQ(first_code(), "SC");
}

// An unbalanced quote in the search query, an unknown song id, and a code repeated in one
// preference list are each refused with "Database error: " text. The earlier preferences and the
// song count stay as they were.
TEST_F(CatalogCommandsTest, CatalogFailuresAnswerTheCatalogsTextAndChangeNothing) {
  scan_files({"SC1-01 - Abba - Waterloo.mp3"});
  ok("set_manufacturer_prefs_cmd", R"({"prefs": [["SC", 1]]})");
  const std::string bad_query =
      refused("search_songs_cmd", R"({"query": "\"unbalanced", "page": 1, "pageSize": 10})");
  EXPECT_TRUE(bad_query.starts_with("Database error: ")) << bad_query;
  EXPECT_EQ(refused("set_version_default_cmd", R"({"songId": 42})"),
            "Database error: Query returned no rows");
  const std::string repeated =
      refused("set_manufacturer_prefs_cmd", R"({"prefs": [["ZM", 1], ["ZM", 2]]})");
  EXPECT_TRUE(repeated.starts_with("Database error: ")) << repeated;
  EXPECT_EQ(ok("get_manufacturer_prefs_cmd"),
            R"([{"id":1,"manufacturer_code":"SC","preference_order":1}])");
  EXPECT_EQ(ok("get_song_count_cmd"), "1") << "the connection is still usable";
}

// A failed open leaves no connection behind, so the next command opens the catalog again from the
// restored path.
TEST_F(CatalogCommandsTest, AFailedOpenIsSQLitesTextAndTheNextCommandTriesAgain) {
  const std::filesystem::path good = state_->db.lock()->db_path;
  state_->db.lock()->db_path = temp_.path(); // a folder cannot be opened as a database
  EXPECT_EQ(refused("get_song_count_cmd"), "unable to open database file");
  EXPECT_FALSE(state_->db.lock()->conn.has_value());
  state_->db.lock()->db_path = good;
  EXPECT_EQ(ok("get_song_count_cmd"), "0");
  EXPECT_TRUE(state_->db.lock()->conn.has_value());
}

// Argument types are checked first: a float where an integer is expected, or a string inside a
// preference pair, is refused before any connection exists.
TEST_F(CatalogCommandsTest, ArgumentsAreRefusedBeforeTheCatalogIsOpened) {
  EXPECT_EQ(refused("search_songs_cmd", R"({"query": "a", "page": 1.5, "pageSize": 10})"),
            "invalid args `page` for command `search_songs_cmd`: invalid type: floating point "
            "`1.5`, expected i64");
  EXPECT_EQ(refused("set_manufacturer_prefs_cmd", R"({"prefs": [["SC", "1"]]})"),
            "invalid args `prefs` for command `set_manufacturer_prefs_cmd`: invalid type: string "
            "\"1\", expected i64");
  EXPECT_FALSE(state_->db.lock()->conn.has_value());
}

} // namespace
} // namespace corvella::host::testing
