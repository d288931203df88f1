/*
 * Checks how a Song is written as JSON: every key in a fixed order, quotes escaped inside strings,
 * and cdg_path written as null when absent or as a string when set. A vector of songs is written
 * as a JSON array.
 */
#include "corvella/catalog/song.h"

#include <gtest/gtest.h>

namespace corvella::catalog {
namespace {

namespace json = corvella::support::json;

// Fills every field except cdg_path, leaving it absent for the null case.
Song sample_song() {
  Song s;
  s.id = 12;
  s.artist = "Some \"Artist\"";
  s.title = "Title";
  s.manufacturer_code = "SC";
  s.disk_number = "8125";
  s.track_number = "03";
  s.filename = "SC8125-03 - A - T.mp3";
  s.filepath = "Pop/SC8125-03 - A - T.mp3";
  s.format = "mp3g";
  s.version_group_id = 3;
  s.is_default_version = true;
  s.play_count = 4;
  s.date_added = "2026-01-02 03:04:05";
  return s;
}

TEST(SongJsonTest, WritesEveryKeyInOrderWithNullCdgPath) {
  EXPECT_EQ(json::to_json(sample_song()),
            R"({"id":12,"artist":"Some \"Artist\"","title":"Title","manufacturer_code":"SC",)"
            R"("disk_number":"8125","track_number":"03","filename":"SC8125-03 - A - T.mp3",)"
            R"("filepath":"Pop/SC8125-03 - A - T.mp3","format":"mp3g","cdg_path":null,)"
            R"("version_group_id":3,"is_default_version":true,"play_count":4,)"
            R"("date_added":"2026-01-02 03:04:05"})");
}

TEST(SongJsonTest, WritesCdgPathAndListsAsArrays) {
  Song s = sample_song();
  s.cdg_path = "Pop/x.cdg";
  s.is_default_version = false;
  const std::string one = json::to_json(s);
  EXPECT_NE(one.find(R"("cdg_path":"Pop/x.cdg")"), std::string::npos);
  EXPECT_NE(one.find(R"("is_default_version":false)"), std::string::npos);
  // A vector joins each song's own JSON with commas, and an empty vector gives [].
  EXPECT_EQ(json::to_json(std::vector<Song>{s, s}), "[" + one + "," + one + "]");
  EXPECT_EQ(json::to_json(std::vector<Song>{}), "[]");
}

} // namespace
} // namespace corvella::catalog
