// The engine's own small song model: versions of a song, groups of versions with a default, and
// a manufacturer preference that picks the best version. Nothing else in the system uses it; the
// catalog has its own song records. Plain values.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/json_codec.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvella::rotation::models::song {

enum class SongFormat { Mp3Cdg, Zip, Mp4, Mkv, Avi };

// One version of a song.
struct Song {
  SongId id = SongId::nil();
  std::string title;
  std::string artist;
  std::string manufacturer; // manufacturer code, compared exactly
  SongFormat format = SongFormat::Mp3Cdg;
  bool is_default = false; // the default version of its group
  friend bool operator==(const Song&, const Song&) = default;
};

// The versions of one song and the id of its default version.
struct VersionGroup {
  VersionGroupId id = VersionGroupId::nil();
  std::vector<Song> versions;
  SongId default_version = SongId::nil();

  // The first version whose id is the default version id.
  [[nodiscard]] const Song* get_default() const;
  friend bool operator==(const VersionGroup&, const VersionGroup&) = default;
};

// Manufacturer codes, the most preferred first.
struct ManufacturerPreference {
  std::vector<std::string> codes;

  // The first version of the most preferred code that any version has; else the first version
  // flagged as default; else the first version; nothing for an empty list.
  [[nodiscard]] const Song* pick_best(std::span<const Song> versions) const;
  friend bool operator==(const ManufacturerPreference&, const ManufacturerPreference&) = default;
};

} // namespace corvella::rotation::models::song

template <> struct corvella::support::json::Enum<corvella::rotation::models::song::SongFormat> {
  using F = corvella::rotation::models::song::SongFormat;
  static constexpr std::string_view name = "SongFormat";
  static constexpr std::array cases = {
      std::pair{F::Mp3Cdg, "Mp3Cdg"}, std::pair{F::Zip, "Zip"}, std::pair{F::Mp4, "Mp4"},
      std::pair{F::Mkv, "Mkv"},       std::pair{F::Avi, "Avi"},
  };
};

template <> struct corvella::support::json::Record<corvella::rotation::models::song::Song> {
  using S = corvella::rotation::models::song::Song;
  static constexpr std::string_view name = "Song";
  static constexpr auto fields =
      std::make_tuple(field("id", &S::id), field("title", &S::title), field("artist", &S::artist),
                      field("manufacturer", &S::manufacturer), field("format", &S::format),
                      field("is_default", &S::is_default));
};

template <> struct corvella::support::json::Record<corvella::rotation::models::song::VersionGroup> {
  using G = corvella::rotation::models::song::VersionGroup;
  static constexpr std::string_view name = "VersionGroup";
  static constexpr auto fields =
      std::make_tuple(field("id", &G::id), field("versions", &G::versions),
                      field("default_version", &G::default_version));
};

template <>
struct corvella::support::json::Record<corvella::rotation::models::song::ManufacturerPreference> {
  using P = corvella::rotation::models::song::ManufacturerPreference;
  static constexpr std::string_view name = "ManufacturerPreference";
  static constexpr auto fields = std::make_tuple(field("codes", &P::codes));
};
