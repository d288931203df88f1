// The CD+G frame the interface polls while a song with graphics plays: "audio_get_cdg_frame"
// through the dispatcher on a picture that changes between every two polls (seek 150 ms of
// packets, render, JPEG at quality 75 without the alpha, Base64, cache and JSON answer), beside the
// JPEG encoding of the same kind of frame alone, which no frame can beat, and the 150 ms poll.
// Goals: the command within 1.5 times the JPEG floor and under 3% of the poll (4.5 ms).
// The parts on their own (seek and render, Base64, the answer's JSON) show where the rest of the
// time goes; the unchanged picture is the cached answer.
#include "bench_host.h"
#include "corvella/audio/cdg.h"
#include "corvella/audio/testing/cdg_packets.h"
#include "corvella/host/audio/base64.h"
#include "corvella/host/audio/cdg_frame.h"
#include "corvella/host/audio/jpeg_encoder.h"
#include "corvella/support/json_codec.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvella::host {
namespace {

namespace cdg = audio::testing::cdg;
namespace cf = audio::cdg_format;

constexpr double kPollSeconds = 0.150;
constexpr std::size_t kSongPackets = 72'000; // four minutes

// Four minutes of lyrics pages: each page clears the screen, writes six lines of glyph tiles
// (two tile rows each) and then wipes each line's highlight over it with XOR tiles, one tile per
// packet, so the picture changes with every packet as in the busiest real songs.
std::vector<std::uint8_t> lyrics_song() {
  cdg::Stream stream;
  stream.add(cdg::load_colours(false, {0x000, 0xFFF, 0x0AF, 0xF80, 0x333, 0x555, 0x777, 0x999}))
      .add(cdg::load_colours(true, {0x800, 0x080, 0x008, 0x880, 0x808, 0x088, 0xCCC, 0xEEE}))
      .add(cdg::border_preset(4));
  std::size_t packets = 3;
  std::size_t page = 0;
  const auto add = [&](const cdg::Packet& p) {
    if (packets < kSongPackets) {
      stream.add(p);
      ++packets;
    }
  };
  while (packets < kSongPackets) {
    add(cdg::memory_preset(0));
    for (int pass = 0; pass < 2; ++pass) { // the words, then their highlight
      for (std::size_t line = 0; line < 6; ++line) {
        for (std::size_t half = 0; half < 2; ++half) {
          const auto row = static_cast<std::uint8_t>(3 + line * 2 + half);
          for (std::uint8_t column = 2; column < cf::kTileColumns - 2; ++column) {
            cdg::TileRows glyph{};
            for (std::size_t r = 0; r < glyph.size(); ++r) {
              glyph[r] = static_cast<std::uint8_t>((page * 7 + line * 13 + column * 5 + r * 3 +
                                                    half * 11) % 61 + 2);
            }
            add(pass == 0 ? cdg::tile(0, 1, row, column, glyph)
                          : cdg::tile_xor(0, 3, row, column, glyph));
          }
        }
      }
    }
    ++page;
  }
  return stream.bytes();
}

// The n-th poll's position: one poll interval after the one before, round the song.
double poll_position(std::size_t n) {
  const std::size_t polls = kSongPackets * 10 / 1500; // 150 ms holds 45 packets
  return kPollSeconds * static_cast<double>(n % polls + 1);
}

audio::CdgDecoder song_decoder() {
  static const std::vector<std::uint8_t> bytes = lyrics_song();
  return audio::CdgDecoder::from_bytes(bytes).value();
}

// Rendered RGBA frames of the song, one every 25 polls.
const std::vector<std::vector<std::uint8_t>>& sample_frames() {
  static const std::vector<std::vector<std::uint8_t>> frames = [] {
    std::vector<std::vector<std::uint8_t>> out;
    audio::CdgDecoder decoder = song_decoder();
    for (std::size_t n = 0; n < 1600; n += 25) {
      decoder.seek(poll_position(n));
      out.push_back(decoder.render_frame());
    }
    return out;
  }();
  return frames;
}

std::optional<std::vector<std::uint8_t>> encode_frame_jpeg(std::span<const std::uint8_t> rgba) {
  return encode_jpeg(rgba, kCdgFrameWidth, kCdgFrameHeight, PixelLayout::Rgbx, kCdgJpegQuality);
}

// The floor: the frames' JPEG encoding as the command does it, and nothing else.
void BM_JpegEncodeFloor(benchmark::State& state) {
  const auto& frames = sample_frames();
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto jpeg = encode_frame_jpeg(frames[i++ % frames.size()]);
    bytes += jpeg->size();
    benchmark::DoNotOptimize(jpeg);
  }
  state.counters["jpeg_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_AudioGetCdgFrameChangingPicture(benchmark::State& state) {
  bench::Host host;
  host.state.audio.cdg_decoder->lock()->emplace(song_decoder());
  std::size_t n = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    *host.state.audio.position->lock() = poll_position(n++);
    const Dispatch d = host.dispatcher.dispatch("audio_get_cdg_frame", CallArgs::json("{}"),
                                                [&](const Answer& a) { bytes += a->size(); });
    benchmark::DoNotOptimize(d);
  }
  state.counters["answer_bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_AudioGetCdgFrameUnchanged(benchmark::State& state) {
  bench::Host host;
  host.state.audio.cdg_decoder->lock()->emplace(song_decoder());
  *host.state.audio.position->lock() = poll_position(100);
  for (auto _ : state) {
    const Dispatch d = host.dispatcher.dispatch("audio_get_cdg_frame", CallArgs::json("{}"),
                                                [](const Answer& a) { benchmark::DoNotOptimize(a); });
    benchmark::DoNotOptimize(d);
  }
}

void BM_SeekAndRender(benchmark::State& state) {
  audio::CdgDecoder decoder = song_decoder();
  std::size_t n = 0;
  for (auto _ : state) {
    decoder.seek(poll_position(n++));
    auto rgba = decoder.render_frame();
    benchmark::DoNotOptimize(rgba);
  }
}

// Base64 of a JPEG image of the usual size.
void BM_Base64OfJpeg(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg(std::size_t{22} * 1024, 0xA5);
  for (auto _ : state) {
    auto text = base64_encode(jpeg);
    benchmark::DoNotOptimize(text);
  }
}

// The answer's JSON string of a frame's Base64 text of the usual size.
void BM_AnswerJsonOfFrameText(benchmark::State& state) {
  const std::optional<std::string> text(std::in_place, std::size_t{30} * 1024, 'Q');
  for (auto _ : state) {
    auto json = support::json::to_json(text);
    benchmark::DoNotOptimize(json);
  }
}

BENCHMARK(BM_JpegEncodeFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioGetCdgFrameChangingPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioGetCdgFrameUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeekAndRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64OfJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnswerJsonOfFrameText)->Unit(benchmark::kMicrosecond);

// The console report, then the frame command against its two goals.
class GoalReporter final : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && (run.run_type == Run::RT_Iteration ||
                                  run.aggregate_name == "median")) {
        seconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
  }

  void print_goals() const {
    const auto floor = seconds_.find("BM_JpegEncodeFloor");
    const auto frame = seconds_.find("BM_AudioGetCdgFrameChangingPicture");
    if (floor == seconds_.end() || frame == seconds_.end()) {
      return;
    }
    std::printf("\naudio_get_cdg_frame, changing picture: %.3f ms\n", frame->second * 1e3);
    std::printf("  %.2f x the JPEG floor of %.3f ms (goal: at most 1.50 x)\n",
                frame->second / floor->second, floor->second * 1e3);
    std::printf("  %.2f%% of the %.0f ms poll (goal: under 3%%, %.1f ms)\n",
                100.0 * frame->second / kPollSeconds, kPollSeconds * 1e3, kPollSeconds * 30.0);
  }

private:
  std::map<std::string, double> seconds_;
};

} // namespace
} // namespace corvella::host

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  corvella::host::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_goals();
  benchmark::Shutdown();
  return 0;
}
