// The views that the relay copies unchanged from a host's messages into its messages to the
// singers: one catalog song and one round of the rotation. Written as objects of their fields in
// order (no "type"); read from such an object or from an array of the fields in order.
// Plain values; any thread.
#pragma once

#include "corvella/support/json_codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace corvella::relay {

// One song of the host's catalog as a singer's device sees it.
struct SingerSongView {
  std::int64_t id{};
  std::string artist;
  std::string title;
  friend bool operator==(const SingerSongView&, const SingerSongView&) = default;
};

// One round of the rotation: its number (from 1) and one text per occupied slot.
struct SingerRoundView {
  std::uint32_t round{};
  std::vector<std::string> singers;
  friend bool operator==(const SingerRoundView&, const SingerRoundView&) = default;
};

} // namespace corvella::relay

namespace corvella::support::json {

template <> struct Record<relay::SingerSongView> {
  static constexpr std::string_view name = "SingerSongView";
  static constexpr auto fields = std::make_tuple(field("id", &relay::SingerSongView::id),
                                                 field("artist", &relay::SingerSongView::artist),
                                                 field("title", &relay::SingerSongView::title));
};

template <> struct Record<relay::SingerRoundView> {
  static constexpr std::string_view name = "SingerRoundView";
  static constexpr auto fields =
      std::make_tuple(field("round", &relay::SingerRoundView::round),
                      field("singers", &relay::SingerRoundView::singers));
};

} // namespace corvella::support::json
