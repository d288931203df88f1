/*
 * Tests BreakTrackPlaylist, an ordered track list with a cursor (current_index) and a shuffled
 * flag, together with its JSON form. The helpers build playlists from one-letter names, so each
 * track's filepath and title is its letter. names() reads the order back as a string, which lets
 * each case state the expected order compactly. The cases fix how add, remove and move_track treat
 * the cursor, how a shuffle brings the current track to the front and takes its seed from a clock,
 * and which JSON shapes and error messages the codec gives.
 */
#include "corvella/catalog/break_track_playlist.h"
#include "corvella/support/json_codec.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

namespace json = support::json;

// Filepath and title both take the name, and artist is always "artist", so a later check of artist
// shows whether a duplicate add overwrote the stored track.
BreakTrack track(const std::string& name) {
  return BreakTrack{name, "artist", name, "MP3"};
}

// Each character becomes one track, so "ABC" gives three tracks. The cursor is set directly with
// no range check, which lets cases place it at or past the end.
BreakTrackPlaylist playlist_of(const std::string& names, std::size_t cursor = 0) {
  BreakTrackPlaylist p;
  for (char c : names) {
    p.tracks.push_back(track(std::string(1, c)));
  }
  p.current_index = cursor;
  return p;
}

// Concatenates the filepaths, which playlist_of makes single letters, so the result spells the
// order, for example "ABC".
std::string names(const BreakTrackPlaylist& p) {
  std::string out;
  for (const BreakTrack& t : p.tracks) {
    out += t.filepath;
  }
  return out;
}

TEST(BreakTrackPlaylist, AddAppendsAndSkipsAPathAlreadyListed) {
  BreakTrackPlaylist p = playlist_of("AB", 1);
  EXPECT_TRUE(p.add(track("C")));
  // Same filepath "A" but other fields: duplicates are judged by filepath alone, and the false
  // result leaves the first entry untouched, as the artist check shows.
  EXPECT_FALSE(p.add(BreakTrack{"A", "other", "other", "FLAC"}));
  EXPECT_EQ(names(p), "ABC");
  EXPECT_EQ(p.tracks[0].artist, "artist");
  // Appending does not move the cursor.
  EXPECT_EQ(p.current_index, 1u);
}

TEST(BreakTrackPlaylist, RemoveKeepsTheCursorOnItsTrack) {
  struct Case {
    std::size_t cursor, index;
    std::optional<std::string> removed;
    std::string after;
    std::size_t cursor_after;
  };
  // With the cursor 3 on "D": removing index 1 shifts D to index 2, so the cursor follows it to 2.
  // Removing index 3 keeps the cursor at 3, which now holds E. An index at or past the length of
  // five returns nothing and changes nothing.
  const std::vector<Case> cases = {
      {3, 5, std::nullopt, "ABCDE", 3}, // at the length: nothing
      {3, 9, std::nullopt, "ABCDE", 3}, // beyond
      {3, 1, "B", "ACDE", 2},           // before the cursor
      {3, 3, "D", "ABCE", 3},           // at the cursor: now on the next track
      {3, 4, "E", "ABCD", 3},           // after the cursor
      {0, 0, "A", "BCDE", 0},
  };
  for (const Case& c : cases) {
    BreakTrackPlaylist p = playlist_of("ABCDE", c.cursor);
    const auto removed = p.remove(c.index);
    // Compares the removed track's filepath, or nullopt when nothing was removed, with the
    // expected letter.
    EXPECT_EQ(removed ? std::optional(removed->filepath) : std::nullopt, c.removed) << c.index;
    EXPECT_EQ(names(p), c.after) << c.index;
    EXPECT_EQ(p.current_index, c.cursor_after) << c.index;
  }
}

TEST(BreakTrackPlaylist, MoveTrackPutsTheTrackAtTheTargetAndKeepsTheCursorNumber) {
  struct Case {
    std::size_t from, to;
    std::string after;
  };
  // The target counts in the list after removal: moving 0 to 2 on ABCD takes A out (BCD) and
  // inserts it at 2, giving BCAD. A from or to of 4 on four tracks leaves the order unchanged. The
  // cursor stays 0 even though the track at 0 changes.
  const std::vector<Case> cases = {
      {0, 2, "BCAD"}, {2, 0, "CABD"}, {3, 0, "DABC"},
      {1, 1, "ABCD"}, {4, 0, "ABCD"}, {0, 4, "ABCD"},
  };
  for (const Case& c : cases) {
    BreakTrackPlaylist p = playlist_of("ABCD", 0);
    p.move_track(c.from, c.to);
    EXPECT_EQ(names(p), c.after) << c.from << "->" << c.to;
    EXPECT_EQ(p.current_index, 0u);
  }
}

TEST(BreakTrackPlaylist, ShuffleWithSeedZeroGivesTheKnownOrder) {
  BreakTrackPlaylist p = playlist_of("XABC", 0);
  p.shuffle_with_seed(0);
  // The order for seed 0 is fixed here, so any change to the shuffle shows up; X stays first
  // because it is the current track.
  EXPECT_EQ(names(p), "XBAC");
  EXPECT_EQ(p.current_index, 0u);
  EXPECT_TRUE(p.shuffled);
  BreakTrackPlaylist again = playlist_of("XABC", 0);
  again.shuffle_with_seed(0);
  // A second playlist shuffled with the same seed compares equal, so the shuffle depends only on
  // the seed.
  EXPECT_EQ(again, p);
}

TEST(BreakTrackPlaylist, ShufflePutsTheCurrentTrackFirst) {
  BreakTrackPlaylist third = playlist_of("ABCDE", 2);
  third.shuffle_with_seed(12345);
  EXPECT_EQ(third.tracks.front().filepath, "C");
  EXPECT_EQ(third.tracks.size(), 5u);
  // A cursor of 5 on five tracks, past the end, brings the last track E to the front, and the
  // cursor ends at 0.
  BreakTrackPlaylist done = playlist_of("ABCDE", 5);
  done.shuffle_with_seed(12345);
  EXPECT_EQ(done.tracks.front().filepath, "E");
  EXPECT_EQ(done.current_index, 0u);
  // A single track with the cursor past its end still counts as shuffled and has its cursor reset
  // to 0.
  BreakTrackPlaylist one = playlist_of("A", 1);
  one.shuffle_with_seed(7);
  EXPECT_EQ(names(one), "A");
  EXPECT_EQ(one.current_index, 0u);
  EXPECT_TRUE(one.shuffled);
}

// With no tracks the shuffle does nothing: the out-of-range cursor 4 is kept and the flag stays
// false.
TEST(BreakTrackPlaylist, ShuffleOfAnEmptyPlaylistChangesNothing) {
  BreakTrackPlaylist p;
  p.current_index = 4;
  p.shuffle_with_seed(1);
  EXPECT_EQ(p.current_index, 4u);
  EXPECT_FALSE(p.shuffled);
}

TEST(BreakTrackPlaylist, ShuffleSeedsFromTheClockAndNotBefore1970) {
  using namespace std::chrono;
  const support::UtcTime at{seconds{1'700'000'000} + nanoseconds{123}};
  const support::ManualClock clock(at);
  BreakTrackPlaylist from_clock = playlist_of("ABCDEFG", 0);
  from_clock.shuffle(clock);
  BreakTrackPlaylist from_seed = playlist_of("ABCDEFG", 0);
  // The clock seed is the time in nanoseconds since the epoch: 1,700,000,000 s times 10^9, plus
  // 123 ns.
  from_seed.shuffle_with_seed(1'700'000'000ULL * 1'000'000'000ULL + 123ULL);
  EXPECT_EQ(from_clock, from_seed);

  // A time five seconds before the epoch gives no seed, and the playlist stays exactly as built,
  // with cursor 2 and not shuffled.
  const support::ManualClock before(support::UtcTime{seconds{-5}});
  BreakTrackPlaylist kept = playlist_of("ABCD", 2);
  kept.shuffle(before);
  EXPECT_EQ(kept, playlist_of("ABCD", 2));
}

TEST(BreakTrackJson, WritesKeysInOrder) {
  BreakTrackPlaylist p;
  p.tracks.push_back(BreakTrack{"/m/a.mp3", "Art", "Tit", "MP3"});
  p.current_index = 1;
  p.shuffled = true;
  // Keys keep the declared order, and the flag is written under "shuffle" rather than the member's
  // name.
  EXPECT_EQ(json::to_json(p.tracks[0]),
            R"({"filepath":"/m/a.mp3","artist":"Art","title":"Tit","format":"MP3"})");
  EXPECT_EQ(json::to_json(p),
            R"({"tracks":[{"filepath":"/m/a.mp3","artist":"Art","title":"Tit","format":"MP3"}],)"
            R"("current_index":1,"shuffle":true})");
}

TEST(BreakTrackJson, ReadsAnObjectInAnyOrderOrAnArray) {
  const BreakTrack expected{"p", "a", "t", "F"};
  // Unknown keys such as "extra" are ignored and keys may come in any order; a bare array is read
  // by position as filepath, artist, title, format.
  EXPECT_EQ(json::from_json<BreakTrack>(
                R"({"title":"t","extra":1,"format":"F","artist":"a","filepath":"p"})"),
            expected);
  EXPECT_EQ(json::from_json<BreakTrack>(R"(["p","a","t","F"])"), expected);
  const auto playlist =
      json::from_json<BreakTrackPlaylist>(R"({"tracks":[],"current_index":2,"shuffle":false})");
  ASSERT_TRUE(playlist.has_value());
  EXPECT_EQ(playlist->current_index, 2u);
}

TEST(BreakTrackJson, RefusesMissingOrMistypedFields) {
  EXPECT_EQ(
      json::from_json<BreakTrack>(R"({"filepath":"p","artist":"a","title":"t"})").error().message(),
      "missing field `format`");
  EXPECT_EQ(json::from_json<BreakTrack>(R"({"filepath":1,"artist":"a","title":"t","format":"F"})")
                .error()
                .message(),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(json::from_json<BreakTrack>("true").error().message(),
            "invalid type: boolean `true`, expected struct BreakTrack");
}

} // namespace
} // namespace corvella::catalog
