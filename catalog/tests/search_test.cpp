#include "corvella/catalog/search.h"
#include "import_fixture.h"

#include <cstdint>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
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

TEST_F(SearchTest, MissingFullTextTableIsADatabaseError) {
  exec("DROP TRIGGER songs_ai; DROP TRIGGER songs_ad; DROP TRIGGER songs_au;"
       "DROP TABLE songs_fts;");
  auto r = search(db_, "x", 1, 10);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: no such table: songs_fts");
}

} // namespace
} // namespace corvella::catalog
