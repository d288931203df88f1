// A synthetic karaoke library for benchmark programs (the catalog's and the host's): file names
// in the scanner's forms, parsed by the scanner's own rules, with about 8% of songs in two or
// three versions.
#pragma once

#include "corvella/catalog/song.h"
#include "corvella/catalog/song_name.h"

#include <cstdint>
#include <fmt/format.h>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvella::catalog::testing {

// The 40 first words and 80 second words give at most 3200 artist names; titles draw from the 106
// entries of kWords, and file names draw from the 9 label codes.
inline const std::vector<std::string> kFirst = {
    "The",     "Big",     "Little",   "Red",    "Blue",    "Johnny", "Mary",     "Black",
    "Silver",  "Grand",   "Lost",     "Wild",   "Young",   "Old",    "Happy",    "Dark",
    "Bright",  "Golden",  "Iron",     "Velvet", "Neon",    "Lucky",  "Crazy",    "Sweet",
    "Royal",   "Broken",  "Electric", "Cosmic", "Rolling", "Silent", "Northern", "Southern",
    "Eastern", "Western", "Paper",    "Glass",  "Stone",   "Honey",  "Sugar",    "Thunder"};
inline const std::vector<std::string> kSecond = {
    "Kings",   "Queens", "Brothers", "Sisters",  "Band",       "Riders",  "Hearts",   "Machines",
    "Lights",  "Echoes", "Wolves",   "Ravens",   "Tigers",     "Saints",  "Angels",   "Drifters",
    "Monkeys", "Stars",  "Rebels",   "Dreamers", "Smith",      "Jones",   "Brown",    "Taylor",
    "Wilson",  "Davis",  "Miller",   "Moore",    "Clark",      "Lewis",   "Walker",   "Hall",
    "Young",   "Allen",  "King",     "Wright",   "Scott",      "Green",   "Baker",    "Adams",
    "Nelson",  "Hill",   "Campbell", "Mitchell", "Roberts",    "Carter",  "Phillips", "Evans",
    "Turner",  "Torres", "Parker",   "Collins",  "Edwards",    "Stewart", "Morris",   "Murphy",
    "Cook",    "Rogers", "Morgan",   "Cooper",   "Peterson",   "Bailey",  "Reed",     "Kelly",
    "Howard",  "Ramos",  "Cox",      "Ward",     "Richardson", "Watson",  "Brooks",   "Chavez",
    "Wood",    "James",  "Bennett",  "Gray",     "Mendoza",    "Ruiz",    "Hughes",   "Price"};
inline const std::vector<std::string> kWords = {
    "Love",      "Heart",    "Night",  "Day",     "Dream",    "Fire",      "Rain",    "Dance",
    "Baby",      "Time",     "World",  "Girl",    "Boy",      "Home",      "Road",    "Light",
    "Blue",      "Sky",      "Sun",    "Moon",    "Star",     "Summer",    "Winter",  "Money",
    "Gold",      "Wild",     "Free",   "Crazy",   "Sweet",    "Lonely",    "Forever", "Tonight",
    "Yesterday", "Tomorrow", "Angel",  "Devil",   "Heaven",   "Paradise",  "City",    "Train",
    "Highway",   "Ocean",    "Sea",    "Shore",   "River",    "Riverside", "Rivers",  "Mountain",
    "Valley",    "Fever",    "Magic",  "Wonder",  "Shadow",   "Thunder",   "Storm",   "Wind",
    "Fly",       "Run",      "Stay",   "Go",      "Back",     "Again",     "Only",    "Never",
    "Always",    "Kiss",     "Touch",  "Feel",    "Soul",     "Rock",      "Roll",    "Party",
    "Radio",     "Song",     "Music",  "Rhythm",  "Beat",     "Honey",     "Sugar",   "Candy",
    "Rose",      "Garden",   "Window", "Door",    "Letter",   "Diamond",   "Silver",  "Midnight",
    "Morning",   "Evening",  "Wine",   "Whiskey", "Cowboy",   "Queen",     "King",    "Lady",
    "Man",       "Woman",    "Friend", "Lover",   "Stranger", "Secret",    "Promise", "Memory",
    "Story",     "Game"};
inline const std::vector<std::string> kCodes = {"SC",  "ZM",  "SF",  "CB", "DK",
                                                "PHM", "SGB", "THT", "KV"};

// grouped_files counts the files of songs drawn with more than one version, and code_only_files
// counts the files named by a label code only.
struct Library {
  std::vector<SongEntry> entries;
  std::size_t grouped_files = 0;
  std::size_t code_only_files = 0;
};

inline std::string pick(std::mt19937_64& rng, const std::vector<std::string>& list) {
  return list[rng() % list.size()];
}

// One file name of the song in one of the scanner's forms, with its folder.
inline std::string file_name(std::mt19937_64& rng, const std::string& artist,
                             const std::string& title, const std::string& code,
                             std::uint64_t serial) {
  // For example, serial 12345 gives disc "3445" (100 + 3345) and track "06" (1 + 5, padded to two
  // digits); discs range from 100 to 9099 and tracks from 01 to 20.
  const std::string disc = fmt::format("{}", 100 + serial % 9000);
  const std::string track = fmt::format("{:02}", 1 + serial % 20);
  // Out of 20 draws, 8 put the code first (.mp3), 5 put it in parentheses (.zip), 3 put it in
  // brackets (.mp3), and 4 leave it out (.mp4), for example "SC3445-06 - Red Kings - Love
  // Rain.mp3".
  switch (rng() % 20) {
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  case 7:
    return fmt::format("{}{}-{} - {} - {}.mp3", code, disc, track, artist, title);
  case 8:
  case 9:
  case 10:
  case 11:
  case 12:
    return fmt::format("{} - {} ({}{}-{}).zip", artist, title, code, disc, track);
  case 13:
  case 14:
  case 15:
    return fmt::format("{} - {} [{}{}-{}].mp3", artist, title, code, disc, track);
  default:
    return fmt::format("{} - {}.mp4", artist, title);
  }
}

inline SongEntry entry_for(const std::string& folder, const std::string& name) {
  // The stem is everything before the last dot and the extension everything after it; every name
  // built in this file has an extension.
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string ext = name.substr(name.rfind('.') + 1);
  SongNameParts parts = parse_song_name(stem);
  SongEntry e;
  e.artist = std::move(parts.artist);
  e.title = std::move(parts.title);
  e.manufacturer_code = std::move(parts.manufacturer_code);
  e.disk_number = std::move(parts.disk_number);
  e.track_number = std::move(parts.track_number);
  e.filename = name;
  e.filepath = folder + "/" + name;
  // Anything that is not .mp4, .zip included, is given the "mp3g" format.
  e.format = ext == "mp4" ? "mp4" : "mp3g";
  // Only .mp3 files get a CD+G path, beside the audio file with the same stem.
  if (ext == "mp3") {
    e.cdg_path = folder + "/" + stem + ".cdg";
  }
  // The size depends only on the name, so regenerating the library gives the same sizes; for
  // example, a 40-byte name gives 3,040,000.
  e.file_size = static_cast<std::int64_t>(3'000'000 + name.size() * 1000);
  return e;
}

// Consecutive files land in different folders, so versions never share a path.
inline std::string folder_of(std::uint64_t serial) {
  // For example, serials 1 and 401 both land in "Disc 001"; there are 400 folders in all.
  return fmt::format("Disc {:03}", serial % 400);
}

inline Library make_library(std::size_t target) {
  // The fixed seed gives the same library on every run for a given target.
  std::mt19937_64 rng(20261215);
  Library lib;
  std::set<std::pair<std::string, std::string>> used;
  std::uint64_t serial = 0;
  while (lib.entries.size() < target) {
    // About 2 files in 100 are named like "ZM5007-08.mp3": the code, 5000 plus the serial, then a
    // track from 01 to 15.
    if (rng() % 100 < 2) { // a file named by its label code only
      const std::string name =
          fmt::format("{}{}-{:02}.mp3", pick(rng, kCodes), 5000 + serial, 1 + serial % 15);
      lib.entries.push_back(entry_for(folder_of(serial), name));
      ++lib.code_only_files;
      ++serial;
      continue;
    }
    const std::string artist = fmt::format("{} {}", pick(rng, kFirst), pick(rng, kSecond));
    std::string title = pick(rng, kWords);
    // One to three words are appended to the first, so a title has two to four words.
    for (std::uint64_t words = 1 + rng() % 3; words > 0; --words) {
      title += ' ';
      title += pick(rng, kWords);
    }
    // A repeated artist and title pair is dropped without using a serial, so each song appears
    // only once.
    if (!used.emplace(artist, title).second) {
      continue;
    }
    // 85 songs in 1000 (8.5%) get two or three versions; every other song gets one.
    const std::size_t versions = rng() % 1000 < 85 ? 2 + rng() % 2 : 1;
    // Versions take consecutive codes from a random start, wrapping around the list, so with at
    // most three of the nine codes in use, no two versions of a song share a code.
    const std::size_t first_code = rng() % kCodes.size();
    // Stops as soon as the target is reached, so the last song may end with fewer versions than
    // were drawn for it.
    for (std::size_t v = 0; v < versions && lib.entries.size() < target; ++v) {
      const std::string& code = kCodes[(first_code + v) % kCodes.size()];
      lib.entries.push_back(
          entry_for(folder_of(serial), file_name(rng, artist, title, code, serial)));
      ++serial;
      // Counts files, not songs: a song with three versions adds 3.
      lib.grouped_files += versions > 1 ? 1 : 0;
    }
  }
  return lib;
}

} // namespace corvella::catalog::testing
