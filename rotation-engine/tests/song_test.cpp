/*
 * Tests song versions: a VersionGroup's default-version lookup, ManufacturerPreference::pick_best
 * over a list of versions, and the exact JSON form of a group.
 */
#include "corvella/rotation/models/song.h"
#include "fixtures.h"

#include <gtest/gtest.h>

namespace corvella::rotation::models::song {
namespace {

using rotation::fixtures::id;
namespace json = support::json;

// Builds a Zip song with id n and a fixed title and artist, so versions differ only by id,
// manufacturer and default flag.
Song version(unsigned n, std::string manufacturer, bool is_default = false) {
  return Song{id<SongId>(n),           "Title",         "Artist",
              std::move(manufacturer), SongFormat::Zip, is_default};
}

TEST(SongModelTest, DefaultVersion) {
  // default_version is id 2, the "CB" song; pointing it at id 9, which is in no version, yields
  // nullptr.
  VersionGroup group{id<VersionGroupId>(1), {version(1, "SC"), version(2, "CB")}, id<SongId>(2)};
  ASSERT_NE(group.get_default(), nullptr);
  EXPECT_EQ(group.get_default()->manufacturer, "CB");
  group.default_version = id<SongId>(9);
  EXPECT_EQ(group.get_default(), nullptr);
}

TEST(SongModelTest, PickBest) {
  const std::vector<Song> versions = {version(1, "SC"), version(2, "CB", true), version(3, "ZM")};
  // The codes are in preference order: for {"ZM","CB"}, ZM ranks first and wins (id 3) over the
  // default CB.
  const struct {
    std::vector<std::string> codes;
    unsigned expected;
  } cases[] = {
      {{"ZM", "CB"}, 3}, // most preferred code present wins
      {{"XX", "SC"}, 1},
      {{"sc"}, 2}, // exact comparison; falls back to the default version
      {{}, 2},
  };
  for (const auto& c : cases) {
    const Song* best = ManufacturerPreference{c.codes}.pick_best(versions);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->id, id<SongId>(c.expected));
  }
  const std::vector<Song> no_default = {version(4, "A"), version(5, "B")};
  // With no code matching and no default, the first version (id 4) is picked; an empty list gives
  // nullptr.
  EXPECT_EQ(ManufacturerPreference{{"C"}}.pick_best(no_default)->id, id<SongId>(4));
  EXPECT_EQ(ManufacturerPreference{{"C"}}.pick_best({}), nullptr);
}

TEST(SongModelTest, JsonRoundTrip) {
  const VersionGroup group{id<VersionGroupId>(1), {version(1, "SC")}, id<SongId>(1)};
  // The stored form, key by key: a key renamed on both sides must fail here.
  const std::string text =
      R"({"id":"00000000-0000-4000-8000-000000000001","versions":[)"
      R"({"id":"00000000-0000-4000-8000-000000000001","title":"Title","artist":"Artist",)"
      R"("manufacturer":"SC","format":"Zip","is_default":false}],)"
      R"("default_version":"00000000-0000-4000-8000-000000000001"})";
  EXPECT_EQ(json::to_json(group), text);
  EXPECT_EQ(json::from_json<VersionGroup>(text), group);
}

} // namespace
} // namespace corvella::rotation::models::song
