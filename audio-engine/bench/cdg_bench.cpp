// Lyrics stall of the CD+G decoder against the host's 150 ms poll: a backward seek that replays
// a whole four-minute song (72,000 packets) and renders, and a normal poll that applies 45 packets
// and renders. Prints the median time of each and its share of the poll interval.
#include "corvella/audio/cdg.h"
#include "corvella/audio/testing/cdg_packets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace cdg = corvella::audio::testing::cdg;
namespace cf = corvella::audio::cdg_format;
using corvella::audio::CdgDecoder;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kPollMs = 150.0;
constexpr std::size_t kSongPackets = 72'000;

// A song as dense as CD+G gets: presets and palettes, then a drawing command in every packet
// (normal and XOR tiles over the whole grid, with a scroll now and then).
std::vector<std::uint8_t> tile_song() {
  cdg::Stream stream;
  stream.add(cdg::memory_preset(0), 16).add(cdg::border_preset(1));
  stream.add(cdg::load_colours(false, {0x000, 0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777}));
  stream.add(cdg::load_colours(true, {0x888, 0x999, 0xAAA, 0xBBB, 0xCCC, 0xDDD, 0xEEE, 0xFFF}));
  cdg::TileRows rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] = static_cast<std::uint8_t>((i * 11) & 0x3F);
  }
  for (std::size_t i = 19; i <= kSongPackets; ++i) {
    const auto row = static_cast<std::uint8_t>(i % cf::kTileRows);
    const auto column = static_cast<std::uint8_t>((i / cf::kTileRows) % cf::kTileColumns);
    if (i % 1000 == 0) {
      stream.add(cdg::scroll_copy(cf::kScrollNone, cf::kScrollLeftOrUp));
    } else {
      stream.add(cdg::tile(static_cast<std::uint8_t>(i % 16), 15, row, column, rows, i % 2 == 0));
    }
  }
  return stream.bytes();
}

// Every packet a memory preset: far beyond any real song, shown for scale.
std::vector<std::uint8_t> preset_song() {
  cdg::Stream stream;
  stream.add(cdg::memory_preset(3), kSongPackets + 1);
  return stream.bytes();
}

// Median of `runs` timings of `work`, each after an untimed `setup`.
template <typename S, typename F> double median_ms(int runs, S&& setup, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void report(const char* label, double ms) {
  std::printf("%-56s %9.3f ms  %6.2f%% of the %.0f ms poll\n", label, ms, 100.0 * ms / kPollMs,
              kPollMs);
}

void bench_song(const char* backward_label, const char* forward_label,
                const std::vector<std::uint8_t>& bytes, int runs) {
  auto decoder = CdgDecoder::from_bytes(bytes).value();
  // The stream holds one packet more than the song, so going back from its very end to the
  // song's end replays exactly the song's packets.
  const double song_end = static_cast<double>(kSongPackets) / 300.0;
  const double stream_end = static_cast<double>(decoder.packet_count()) / 300.0;
  std::size_t sink = 0;
  const double backward = median_ms(
      runs, [&] { decoder.seek(stream_end); },
      [&] {
        decoder.seek(song_end);
        sink += decoder.render_frame()[0];
      });
  double t = 10.0;
  const double forward = median_ms(
      runs * 50,
      [&] {
        t += 0.15; // one 150 ms poll: 45 packets
        if (t > song_end) {
          t = 10.0;
        }
        decoder.seek(t - 0.15);
      },
      [&] {
        decoder.seek(t);
        sink += decoder.render_frame()[0];
      });
  report(backward_label, backward);
  report(forward_label, forward);
  if (sink == 42) {
    std::puts("");
  }
}

} // namespace

// With the argument "tiles", only the realistic song is measured (for profiling).
int main(int argc, char** argv) {
  bench_song("backward seek, 72,000 tile packets + render", "forward seek, 45 packets + render",
             tile_song(), 31);
  if (argc > 1 && std::string_view(argv[1]) == "tiles") {
    return 0;
  }
  bench_song("[scale] backward, 72,000 memory presets + render",
             "[scale] forward, 45 memory presets + render", preset_song(), 5);
  return 0;
}
