/*
 * Keeps the break-track playlist: an ordered list of tracks unique by file path, with a current
 * index that removals before it shift back. Shuffling keeps the current track first and sets the
 * index to 0; `shuffle` seeds from the clock's time since the epoch, and `shuffle_with_seed` gives
 * the same order for the same seed and list.
 */
#include "corvella/catalog/break_track_playlist.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace corvella::catalog {
namespace {

// The generator of the shuffle: a 64-bit linear congruential step (wrapping).
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

} // namespace

bool BreakTrackPlaylist::add(BreakTrack track) {
  // A path already listed is refused; the check walks the whole list.
  if (contains(track.filepath)) {
    return false;
  }
  tracks.push_back(std::move(track));
  return true;
}

bool BreakTrackPlaylist::contains(const std::string& filepath) const {
  return std::any_of(tracks.begin(), tracks.end(),
                     [&](const BreakTrack& t) { return t.filepath == filepath; });
}

std::optional<BreakTrack> BreakTrackPlaylist::remove(std::size_t index) {
  if (index >= tracks.size()) {
    return std::nullopt;
  }
  // Removing a track before the current one shifts the index down; removing the current track
  // leaves the index on the track that followed, or one past the end if it was last.
  if (index < current_index) {
    --current_index;
  }
  const auto at = tracks.begin() + static_cast<std::ptrdiff_t>(index);
  BreakTrack removed = std::move(*at);
  tracks.erase(at);
  return removed;
}

void BreakTrackPlaylist::move_track(std::size_t from, std::size_t to) {
  if (from >= tracks.size() || to >= tracks.size() || from == to) {
    return;
  }
  BreakTrack moving = std::move(tracks[from]);
  tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(from));
  tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
}

void BreakTrackPlaylist::shuffle() {
  shuffle(support::SystemClock::instance());
}

void BreakTrackPlaylist::shuffle(const support::Clock& clock) {
  const auto since_epoch = clock.now().time_since_epoch();
  if (since_epoch.count() < 0) {
    return; // no seed before 1970: the playlist stays as it is
  }
  // seconds * 10^9 + nanoseconds is the count of nanoseconds since the epoch.
  shuffle_with_seed(static_cast<std::uint64_t>(since_epoch.count()));
}

void BreakTrackPlaylist::shuffle_with_seed(std::uint64_t seed) {
  if (tracks.empty()) {
    return;
  }
  // Clamps an index left past the end by `remove`: with two tracks and current_index 2, the track
  // at 1 is kept first.
  const std::size_t current = std::min(current_index, tracks.size() - 1);
  BreakTrack first = std::move(tracks[current]);
  tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(current));
  std::uint64_t state = seed;
  for (std::size_t e = tracks.size(); e >= 2; --e) {
    state = state * kMultiplier + kIncrement;
    // One Fisher–Yates step: position e-1 swaps with a slot j below e, drawn from the high bits of
    // the advanced state.
    const std::size_t j = static_cast<std::size_t>((state >> 33) % e);
    if (j != e - 1) {
      std::swap(tracks[e - 1], tracks[j]);
    }
  }
  tracks.insert(tracks.begin(), std::move(first));
  current_index = 0;
  shuffled = true;
}

} // namespace corvella::catalog
