// Damaged outside input never crashes or reads out of bounds (run under the sanitizers):
// seeded mutations of a zip archive and random CD+G packets.
#include "corvella/audio/cdg.h"
#include "corvella/audio/source.h"
#include "corvella/audio/testing/cdg_packets.h"
#include "temp_dir.h"
#include "zip_archive.h"
#include "zip_writer.h"

#include <gtest/gtest.h>
#include <random>

namespace corvella::audio {
namespace {

namespace zf = zip_format;

// Each of 1,500 rounds copies the built archive, overwrites between one and eight bytes at random
// offsets with random values, and in every fifth round also cuts the copy short; loading the
// result must give either a source or an error of the Zip, Io or Playback kind.
TEST(RobustnessTest, MutatedArchivesGiveValuesNotCrashes) {
  testing::TempDir dir;
  std::vector<std::uint8_t> lyrics(2400, 0x09);
  const auto original = testing::ZipWriter::build({
      {"Disc/a.mp3", std::vector<std::uint8_t>(3000, 'a'), zf::kMethodDeflate},
      {"b.mp3", std::vector<std::uint8_t>(2000, 'b'), zf::kMethodBzip2},
      {"c.cdg", lyrics, zf::kMethodZstd},
      {"d.txt", testing::bytes_of("notes")},
  });
  // A fixed seed makes every run produce the same mutations, so a failing round can be reproduced.
  std::mt19937 random(20261215);
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    auto bytes = original;
    // random() % 8 lies in 0..7, so each round changes 1 to 8 bytes.
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    }
    if (round % 5 == 0) {
      // random() % bytes.size() is below the current size, so the copy always loses at least one
      // byte and may become empty.
      bytes.resize(random() % bytes.size());
    }
    const auto path = dir.write("m.zip", bytes);
    const auto source = KaraokeSource::from_path(path);
    if (source) {
      ++loaded;
      // The decoder is used only when both the outer result and the value it holds test true;
      // seeking far past the lyrics data must still render a frame of full size.
      if (auto decoder = source->cdg_decoder(); decoder && *decoder) {
        (*decoder)->seek(100.0);
        EXPECT_EQ((*decoder)->render_frame().size(), cdg_format::kFrameBytes);
      }
    } else {
      const auto kind = source.error().kind();
      EXPECT_TRUE(kind == AudioErrorKind::Zip || kind == AudioErrorKind::Io ||
                  kind == AudioErrorKind::Playback)
          << source.error().debug_string();
    }
  }
  // At least one mutated archive has to load, so the test does not only check error paths.
  EXPECT_GT(loaded, 0);
}

TEST(RobustnessTest, RandomPacketsStayInsideTheScreen) {
  std::mt19937 random(7);
  // 20,000 packets of 24 bytes each, filled with random bytes.
  std::vector<std::uint8_t> bytes(24 * 20'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(random());
    // i % 24 == 0 picks the first byte of each packet.
    if (i % 24 == 0 && random() % 2 == 0) {
      bytes[i] = cdg_format::kGraphicsCommand; // half the packets are graphics commands
    }
  }
  auto decoder = CdgDecoder::from_bytes(bytes).value();
  // The seeks run out of order: from 70 s back to 3 s, then to 1e6 s, far past the last packet.
  // After each one, every screen cell must hold a value below 16.
  for (const double t : {10.0, 70.0, 3.0, 1e6}) {
    decoder.seek(t);
    for (std::size_t row = 0; row < cdg_format::kScreenHeight; ++row) {
      for (std::size_t column = 0; column < cdg_format::kScreenWidth; ++column) {
        ASSERT_LT(decoder.interpreter().screen_at(row, column), 16);
      }
    }
    EXPECT_EQ(decoder.render_frame().size(), cdg_format::kFrameBytes);
  }
}

} // namespace
} // namespace corvella::audio
