#include "corvella/catalog/search.h"
#include "import_fixture.h"

#include <cstdint>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::entry;

class SearchTest : public testing::ImportTest {
protected:
  // Imports `n` songs "Artist NNN - Title NNN" whose artist order is their id order.
  void import_numbered(int n) {
    std::vector<SongEntry> list;
    for (int i = 1; i <= n; ++i) {
      list.push_back(entry(fmt::format("Artist {:03}", i), fmt::format("Title {:03}", i), "",
                           fmt::format("{:03}.mp3", i)));
    }
    import(list);
  }

  static std::vector<std::int64_t> ids(const std::vector<Song>& songs) {
    std::vector<std::int64_t> out;
    for (const Song& s : songs) {
      out.push_back(s.id);
    }
    return out;
  }

  static std::vector<std::int64_t> range(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = first; i <= last; ++i) {
      out.push_back(i);
    }
    return out;
  }

  // The catalog's statements open on `db`. FTS5 keeps statements of its own on the connection
  // too, on its shadow tables and the data version, each naming the schema as 'main', and some
  // with no SQL text: those are left out.
  static std::set<sqlite3_stmt*> statements_of(const Connection& db) {
    std::set<sqlite3_stmt*> held;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st != nullptr;
         st = sqlite3_next_stmt(db.handle(), st)) {
      const char* sql = sqlite3_sql(st);
      if (sql != nullptr && !std::string_view(sql).contains("'main'.")) {
        held.insert(st);
      }
    }
    return held;
  }

  // One line for each statement open on `db` that is part way through its rows (holding a read
  // open) or has a value bound, with its SQL as it would run now.
  static std::vector<std::string> statements_in_use(const Connection& db) {
    std::vector<std::string> in_use;
    for (sqlite3_stmt* st : statements_of(db)) {
      char* expanded = sqlite3_expanded_sql(st);
      const std::string now = expanded != nullptr ? expanded : "?";
      sqlite3_free(expanded);
      std::string unbound;
      for (const char c : std::string_view(sqlite3_sql(st))) {
        unbound += c == '?' ? std::string("NULL") : std::string(1, c);
      }
      if (sqlite3_stmt_busy(st) != 0 || now != unbound) {
        in_use.push_back(fmt::format("{}{}", sqlite3_stmt_busy(st) != 0 ? "busy: " : "", now));
      }
    }
    return in_use;
  }
};

TEST_F(SearchTest, BlankQueryListsAllSongsByArtistThenTitle) {
  import({entry("b", "x", "", "1.mp3"), entry("B", "z", "", "2.mp3"), entry("B", "a", "", "3.mp3"),
          entry("A", "q", "", "4.mp3")});
  for (const std::string query : {"", "   ", "\t\n", "\xC2\xA0\xE3\x80\x80 "}) {
    auto r = search(db_, query, 1, 10);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(ids(r->songs), (std::vector<std::int64_t>{4, 3, 2, 1})) << query;
    EXPECT_EQ(r->total_count, 4);
    EXPECT_FALSE(r->has_more);
  }
}

TEST_F(SearchTest, BlankQueryDetection) {
  EXPECT_TRUE(is_blank_query(""));
  EXPECT_TRUE(is_blank_query(" \t\r\n\v\f"));
  EXPECT_TRUE(is_blank_query("\xE2\x80\xA8\xC2\x85"));
  EXPECT_FALSE(is_blank_query(" a "));
  EXPECT_FALSE(is_blank_query("\xC2"));         // a broken sequence is not white space
  EXPECT_FALSE(is_blank_query("\xE2\x80\x8B")); // zero width space is not white space
}

TEST_F(SearchTest, PagesThroughTheCatalog) {
  import_numbered(120);
  const struct {
    std::int64_t page, size;
    std::int64_t first, last; // expected ids; first > last for none
    bool has_more;
  } cases[] = {
      {1, 50, 1, 50, true},    {2, 50, 51, 100, true}, {3, 50, 101, 120, false},
      {4, 50, 1, 0, false},    {0, 50, 1, 50, true},   {-3, 50, 1, 50, true},
      {1, 120, 1, 120, false}, {1, 0, 1, 0, true},     {2, 20, 21, 40, true},
  };
  for (const auto& c : cases) {
    auto r = search(db_, "", c.page, c.size);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(ids(r->songs), range(c.first, c.last)) << c.page << "/" << c.size;
    EXPECT_EQ(r->total_count, 120);
    EXPECT_EQ(r->page, c.page);
    EXPECT_EQ(r->page_size, c.size);
    EXPECT_EQ(r->has_more, c.has_more) << c.page << "/" << c.size;
  }
  auto exact = search(db_, "", 1, 120);
  ASSERT_TRUE(exact.has_value());
  EXPECT_FALSE(exact->has_more);
}

TEST_F(SearchTest, BrowseIsTheBlankSearch) {
  import_numbered(45);
  auto r = browse(db_, 2, 20);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(ids(r->songs), range(21, 40));
  EXPECT_TRUE(r->has_more);
}

TEST_F(SearchTest, ExtremePagesWrapWithoutFailing) {
  import_numbered(3);
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {kMin, 2}, {kMax, kMax}, {kMin, kMin}, {kMax, -1}, {2, kMin}};
  for (const auto& [page, size] : cases) {
    auto r = search(db_, "", page, size);
    ASSERT_TRUE(r.has_value()) << page << "/" << size;
    EXPECT_EQ(r->total_count, 3);
    EXPECT_EQ(r->page, page);
    EXPECT_EQ(r->page_size, size);
  }
  // (kMax - 1) * 2 wraps to -4: a negative offset starts at the first row.
  auto wrapped = search(db_, "", kMax, 2);
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(ids(wrapped->songs), range(1, 2));
  EXPECT_TRUE(wrapped->has_more); // -4 + 2 < 3, compared signed
}

TEST_F(SearchTest, MatchesArtistTitleOrFileNameInAnyCase) {
  import({entry("RIVER Band", "One", "", "a.mp3"), entry("Other", "Down the river", "", "b.mp3"),
          entry("X", "Y", "", "River Tracks/riverside.mp3"), entry("Z", "Lake", "", "c.mp3"),
          entry("W", "Rivers", "", "d.mp3")});
  auto exact = search(db_, "River", 1, 10);
  ASSERT_TRUE(exact.has_value()) << exact.error().message();
  auto found = ids(exact->songs);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(exact->total_count, 2);
  auto prefix = search(db_, "riv*", 1, 10);
  ASSERT_TRUE(prefix.has_value());
  found = ids(prefix->songs);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::int64_t>{1, 2, 3, 5}));
  EXPECT_EQ(prefix->total_count, 4);
}

TEST_F(SearchTest, QueryGoesToFullTextUntrimmedAndWithSyntax) {
  import({entry("Ann", "Blue Moon", "", "1.mp3"), entry("Bob", "Blue Sky", "", "2.mp3"),
          entry("Cy", "Moon River", "", "3.mp3")});
  const struct {
    const char* query;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {"  blue  ", {1, 2}},       {"blue moon", {1}},      {"blue NOT moon", {2}},
      {"moon OR sky", {1, 2, 3}}, {"\"moon river\"", {3}}, {"artist:bob", {2}},
  };
  for (const auto& c : cases) {
    auto r = search(db_, c.query, 1, 10);
    ASSERT_TRUE(r.has_value()) << c.query << ": " << r.error().message();
    auto found = ids(r->songs);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.ids) << c.query;
    EXPECT_EQ(r->total_count, static_cast<std::int64_t>(c.ids.size())) << c.query;
  }
}

TEST_F(SearchTest, QuickSearchReturnsTheTenBestRanked) {
  std::vector<SongEntry> list;
  for (int i = 1; i <= 15; ++i) {
    list.push_back(entry(fmt::format("Singer {}", i), "Hello", "", fmt::format("{}.mp3", i)));
  }
  // Many mentions of the term in a short row rank best.
  list.push_back(entry("hello", "hello", "", "hello.mp3"));
  import(list);
  auto r = quick_search(db_, "hello");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 10u);
  EXPECT_EQ((*r)[0].filepath, "hello.mp3");
}

TEST_F(SearchTest, RowsThatDoNotReadAreLeftOutButCounted) {
  import_numbered(3);
  exec("UPDATE songs SET play_count = 'lots' WHERE id = 2;");
  auto blank = search(db_, "", 1, 10);
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(ids(blank->songs), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(blank->total_count, 3);
  auto matched = search(db_, "artist", 1, 10);
  ASSERT_TRUE(matched.has_value());
  EXPECT_EQ(matched->songs.size(), 2u);
  EXPECT_EQ(matched->total_count, 3);
  EXPECT_TRUE(matched->has_more);
}

TEST_F(SearchTest, SearchResultJsonForm) {
  import({entry("A", "T", "SC", "x.mp3")});
  auto r = search(db_, "", 1, 5);
  ASSERT_TRUE(r.has_value());
  const std::string song = support::json::to_json(r->songs[0]);
  EXPECT_EQ(support::json::to_json(*r), R"({"songs":[)" + song +
                                            R"(],"total_count":1,"page":1,"page_size":5,)" +
                                            R"("has_more":false})");
}

// Searches keep their statements on the connection: the first search of each kind prepares them,
// later ones, whatever their query and page, prepare nothing.
TEST_F(SearchTest, StatementsArePreparedOncePerConnection) {
  import({entry("Ann", "Blue Moon", "", "1.mp3"), entry("Bob", "Red Sky", "", "2.mp3")});
  Connection reader = testing::open_catalog(path_);
  ASSERT_TRUE(search(reader, "blue", 1, 10).has_value());
  ASSERT_TRUE(search(reader, "", 1, 10).has_value());
  const std::set<sqlite3_stmt*> kept = statements_of(reader);
  EXPECT_EQ(kept.size(), 4u) << "a page and a count for each kind";
  for (const auto& [query, page] : std::vector<std::pair<std::string, std::int64_t>>{
           {"sky", 1}, {"blue OR sky", 3}, {" ", 2}, {"\"unclosed", 1}, {"", 1}}) {
    (void)search(reader, query, page, 10);
    EXPECT_EQ(statements_of(reader), kept) << query;
  }
}

// ---------------------------------------------------------------------------------------------
// Failure paths.

TEST_F(SearchTest, FullTextSyntaxErrorReachesTheCallerAndTheNextSearchWorks) {
  import({entry("A", "Blue", "", "1.mp3")});
  const std::pair<std::string, std::string> cases[] = {
      {"\"blue", "Database error: unterminated string"},
      {"(blue", "Database error: fts5: syntax error near \"\""},
      {"blue)", "Database error: fts5: syntax error near \")\""},
      {"blue AND", "Database error: fts5: syntax error near \"\""},
  };
  for (const auto& [query, message] : cases) {
    auto page = search_songs(db_, query, 10, 0);
    ASSERT_TRUE(page.has_value()) << query;
    EXPECT_TRUE(page->empty());
    auto r = search(db_, query, 1, 10);
    ASSERT_FALSE(r.has_value()) << query;
    EXPECT_EQ(r.error().kind, CatalogError::Kind::Database);
    EXPECT_EQ(r.error().message(), message);
    auto next = search(db_, "blue", 1, 10);
    ASSERT_TRUE(next.has_value()) << next.error().message();
    EXPECT_EQ(next->total_count, 1);
  }
  auto quick = quick_search(db_, "\"");
  ASSERT_FALSE(quick.has_value());
}

// A kept statement left part way through its rows would hold a read open on the connection (a
// checkpoint could not empty the log behind it), and a bound value would outlive the call; so
// every search, whether it fails or not and wherever it fails, leaves its statements reset with
// nothing bound, and the next search on the connection works.
TEST_F(SearchTest, EverySearchLeavesItsStatementsResetWithNothingBound) {
  import({entry("Ann", "Blue Moon", "", "1.mp3"), entry("Bob", "Blue Sky", "", "2.mp3")});
  Connection reader = testing::open_catalog(path_);
  const std::string too_long(200, 'b');
  const struct {
    std::string query;
    std::int64_t page;
    int length_limit; // SQLite's longest text for the search, 0 for its default
    std::string error;
  } cases[] = {
      {"blue", 1, 0, ""},                                           // rows left unread
      {"blue", 1000, 0, ""},                                        // a page past the end
      {"", 1, 0, ""},                                               // blank: all songs
      {"\"blue", 1, 0, "Database error: unterminated string"},      // refused while stepping
      {too_long, 1, 100, "Database error: string or blob too big"}, // refused while binding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const int old_limit = c.length_limit > 0
                              ? sqlite3_limit(reader.handle(), SQLITE_LIMIT_LENGTH, c.length_limit)
                              : 0;
    auto r = search(reader, c.query, c.page, 1);
    if (c.length_limit > 0) {
      sqlite3_limit(reader.handle(), SQLITE_LIMIT_LENGTH, old_limit);
    }
    EXPECT_EQ(r.has_value() ? "" : r.error().message(), c.error);
    EXPECT_FALSE(statements_of(reader).empty());
    EXPECT_EQ(statements_in_use(reader), std::vector<std::string>{});
    auto next = search(reader, "blue", 1, 10);
    ASSERT_TRUE(next.has_value()) << next.error().message();
    EXPECT_EQ(next->total_count, 2);
  }
}

TEST_F(SearchTest, MissingFullTextTableIsADatabaseError) {
  exec("DROP TRIGGER songs_ai; DROP TRIGGER songs_ad; DROP TRIGGER songs_au;"
       "DROP TABLE songs_fts;");
  auto r = search(db_, "x", 1, 10);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: no such table: songs_fts");
}

} // namespace
} // namespace corvella::catalog
