/*
 * Exercises the zip reader, the entry decompressor and KaraokeSource loading against archives that
 * ZipWriter builds in memory and TempDir writes to disk. The archives cover every supported
 * method, zip64 layouts, prefixed and commented archives, name encodings, damaged data and refused
 * entries. Each case opens the archive by path, opens entries by index in directory order and
 * reads them whole, then compares the bytes or the exact error text and kind. The helpers at the
 * top make deterministic letter data, a small Zstandard frame that expands enormously, and
 * readings of resident memory from Linux proc files, which the bomb test uses to bound
 * decompression's peak.
 */
#include "corvella/audio/source.h"
#include "temp_dir.h"
#include "zip_archive.h"
#include "zip_decompress.h"
#include "zip_writer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <zstd.h>

namespace corvella::audio {
namespace {

using testing::bytes_of;
using testing::TempDir;
using testing::ZipTestEntry;
using testing::ZipTestOptions;
using testing::ZipWriter;
namespace zf = zip_format;

// Bytes that compress a little but not to nothing, longer than one read chunk.
std::vector<std::uint8_t> patterned(std::size_t size, std::uint8_t seed = 7) {
  std::vector<std::uint8_t> out(size);
  // Each byte comes from a linear congruential sequence started at seed: bits 16 and up, modulo
  // 16, plus 'a'. Output therefore uses only the 16 letters a to p, and the same size and seed
  // give the same bytes every time.
  std::uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>((x >> 16) % 16 + 'a');
  }
  return out;
}

// A Zstandard frame of `size` zero bytes, compressed as it streams (a few KiB for hundreds of
// MiB), so that making it needs no memory of that size.
std::vector<std::uint8_t> zstd_bomb(std::size_t size) {
  ZSTD_CCtx* ctx = ZSTD_createCCtx();
  // The same 1 MiB zero block is fed again and again while left counts down. For example, 320 MiB
  // takes 320 passes, so memory holds only this block and the compressed output.
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(ZSTD_CStreamOutSize());
  for (std::size_t left = size;;) {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    // Only the last slice ends the frame and the earlier ones continue it, so all slices form one
    // frame; a size of 0 still writes one ended, empty frame.
    const ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{zeros.data(), n, 0};
    std::size_t pending = 0;
    // For a continuing slice the loop runs until its input is consumed. For the last slice it runs
    // until ZSTD_compressStream2 reports nothing left to flush, since the output buffer may need
    // several passes.
    do {
      ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
      pending = ZSTD_compressStream2(ctx, &o, &in, mode);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(o.pos));
    } while (mode == ZSTD_e_end ? pending != 0 : in.pos < in.size);
    if (left == 0) {
      break;
    }
  }
  ZSTD_freeCCtx(ctx);
  return out;
}

// A line of /proc/self/status ("VmHWM", "VmRSS") in bytes.
std::uint64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Matching key plus ':' keeps a key from matching a longer one that starts the same way.
    if (line.starts_with(key + ":")) {
      // The file gives values in kB, as in "VmHWM:   12345 kB". stoull skips the spaces and stops
      // at " kB", and times 1024 gives bytes; an absent key or unreadable file gives 0.
      return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
  }
  return 0;
}

// Starts the peak resident memory (VmHWM) again from the current one; false where it cannot.
bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  // Whether the write took effect is only known after the flush, so good() is read then; a failure
  // makes the bomb test skip instead of measuring a stale peak.
  return clear.good();
}

// The same 200,000-byte data goes through every method, plus an empty stored entry. It is read
// once with 32-bit fields and once with zip64 extras and end records, and the entries must come
// back in the order written.
TEST(ZipArchiveTest, ReadsEveryMethodInDirectoryOrder) {
  TempDir dir;
  const auto big = patterned(200'000);
  const std::vector<ZipTestEntry> entries = {
      {"stored.bin", big, zf::kMethodStored}, {"deflate.bin", big, zf::kMethodDeflate},
      {"bzip2.bin", big, zf::kMethodBzip2},   {"zstd.bin", big, zf::kMethodZstd},
      {"empty.bin", {}, zf::kMethodStored},
  };
  for (const bool zip64 : {false, true}) {
    // Both passes write a.zip, so the second pass replaces the first archive before opening it.
    const auto path = dir.write("a.zip", ZipWriter::build(entries, ZipTestOptions{zip64, "", ""}));
    auto archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.error().message();
    ASSERT_EQ(archive->entry_count(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto entry = archive->open_entry(i);
      ASSERT_TRUE(entry) << entries[i].name << ": " << entry.error().message();
      EXPECT_EQ(entry->name(), entries[i].name);
      auto bytes = entry->read_all();
      ASSERT_TRUE(bytes) << entries[i].name << ": " << bytes.error().message();
      EXPECT_EQ(*bytes, entries[i].data) << entries[i].name << " zip64=" << zip64;
    }
  }
}

TEST(ZipArchiveTest, FindsTheDirectoryBehindAPrefixAndAComment) {
  TempDir dir;
  // The shell stub shifts every position in the file, while the writer records offsets from the
  // archive's own start. The comment imitates the start of an end record, so the reader must find
  // the real end record and allow for the prefix.
  const auto path = dir.write(
      "sfx.zip",
      ZipWriter::build({{"x.bin", bytes_of("hello"), zf::kMethodDeflate}},
                       ZipTestOptions{false, "#!/bin/sh\nexit 0\n", "PK\x05\x06 not it"}));
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive) << archive.error().message();
  auto entry = archive->open_entry(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->read_all().value(), bytes_of("hello"));
}

TEST(ZipArchiveTest, NamesWithoutTheUtf8FlagAreCodePage437) {
  TempDir dir;
  // The first name lacks the UTF-8 flag, so its single high byte is read through code page 437. It
  // must come out as the same UTF-8 text as the flagged second name.
  const auto path = dir.write(
      "n.zip", ZipWriter::build({
                   {"Caf\x82.mp3", bytes_of("a")},
                   {"Caf\xc3\xa9.mp3", bytes_of("b"), zf::kMethodStored, zf::kFlagUtf8Name},
               }));
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->open_entry(0)->name(), "Caf\xc3\xa9.mp3");
  EXPECT_EQ(archive->open_entry(1)->name(), "Caf\xc3\xa9.mp3");
}

TEST(ZipArchiveTest, OutputIsBoundedByTheCapNotByTheDeclaredSize) {
  TempDir dir;
  const std::vector<std::uint8_t> zeros(100'000, 0);
  // The entry records an uncompressed size of 10 but inflates to 100,000 zero bytes. info()
  // reports the recorded 10 and the default read returns all 100,000, while a cap of 50,000 fails
  // with the same text the size limit uses.
  const auto path = dir.write(
      "lie.zip", ZipWriter::build({{"x.mp3", zeros, zf::kMethodDeflate, 0, /*declared*/ 10}}));
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive);
  auto entry = archive->open_entry(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->info().uncompressed_size, 10u);
  EXPECT_EQ(entry->read_all().value(), zeros); // the declared size does not limit the data
  const auto capped = entry->read_all(50'000);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message(),
            "ZIP error: unsupported Zip archive: Entry larger than 1 GiB");
}

// A small entry that inflates far past the cap is refused, and the output never holds much
// more than the cap on its way there (a buffer that doubles first would reach twice the cap).
TEST(ZipArchiveErrorTest, BombIsRefusedWithMemoryNearTheCap) {
  // kCap is 256 MiB and the frame expands to 320 MiB, a quarter past it, yet the frame itself must
  // stay under 200,000 bytes.
  constexpr std::uint64_t kCap = std::uint64_t{256} << 20;
  TempDir dir;
  const auto bomb = zstd_bomb(kCap + kCap / 4);
  ASSERT_LT(bomb.size(), 200'000u);
  const auto path = dir.write("bomb.zst", bomb);
  auto file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file);
  // The bare frame is decompressed directly, with no archive around it, reading from offset 0 over
  // the whole file.
  CompressedInput input(*file, 0, file->size());
  if (!reset_peak_memory()) {
    GTEST_SKIP() << "the peak resident memory cannot be reset here";
  }
  // VmRSS before the call is the baseline and VmHWM after it is the peak since the reset. Their
  // difference is what decompression added at its worst, bounded below at 256 + 64 + 32 = 352 MiB.
  const std::uint64_t before = status_bytes("VmRSS");
  const auto out = decompress_entry(zf::kMethodZstd, input, kCap);
  const std::uint64_t peak = status_bytes("VmHWM");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "ZIP error: unsupported Zip archive: Entry larger than 1 GiB");
  // Room for the sanitizer's shadow of the buffer (an eighth) and the decoder's window.
  EXPECT_LT(peak - before, kCap + kCap / 4 + (std::uint64_t{32} << 20))
      << "peak " << (peak >> 20) << " MiB over " << (before >> 20) << " MiB";
}

// Each archive must open, but open_entry must fail with the exact message. The cases are an
// encrypted flag, a method number the reader lacks, and a declared size of 0x40000001, one byte
// over 1 GiB.
TEST(ZipArchiveErrorTest, EntriesThatCannotBeOpenedAreZipErrors) {
  TempDir dir;
  struct Case {
    std::string label;
    ZipTestEntry entry;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"encrypted",
       {"x.mp3", bytes_of("abc"), zf::kMethodStored, zf::kFlagEncrypted},
       "ZIP error: unsupported Zip archive: Password required to decrypt file"},
      {"LZMA",
       {"x.mp3", bytes_of("abc"), 14},
       "ZIP error: unsupported Zip archive: Compression method not supported"},
      {"declared over 1 GiB",
       {"x.mp3", bytes_of("abc"), zf::kMethodDeflate, 0, 0x40000001},
       "ZIP error: unsupported Zip archive: Entry larger than 1 GiB"},
  };
  for (const auto& c : cases) {
    // Every case rewrites e.zip, so each opens only its own entry.
    const auto path = dir.write("e.zip", ZipWriter::build({c.entry}));
    auto archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << c.label;
    const auto entry = archive->open_entry(0);
    ASSERT_FALSE(entry) << c.label;
    EXPECT_EQ(entry.error().message(), c.message) << c.label;
  }
}

TEST(ZipArchiveErrorTest, DamagedDataIsAnIoError) {
  TempDir dir;
  // A stored entry whose recorded CRC has its low bit flipped still opens; the checksum only fails
  // on reading, as an I/O error.
  auto bytes = ZipWriter::build({{"x.mp3", patterned(5000), zf::kMethodStored, 0, {}, true}});
  auto path = dir.write("crc.zip", bytes);
  auto crc_archive = ZipArchive::open(path);
  ASSERT_TRUE(crc_archive);
  auto entry = crc_archive->open_entry(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->read_all().error().message(), "I/O error: Invalid checksum");

  for (const std::uint16_t method : {zf::kMethodDeflate, zf::kMethodBzip2, zf::kMethodZstd}) {
    bytes = ZipWriter::build({{"x.mp3", patterned(5000), method}});
    // Without zip64 fields the local header is followed only by the 5-byte name x.mp3, so the
    // compressed data starts kLocalHeaderSize + 5 bytes in. Only the error kind is checked for the
    // three decoders.
    const std::size_t data_at = zf::kLocalHeaderSize + 5;
    for (std::size_t i = data_at; i < data_at + 40; ++i) {
      bytes[i] ^= 0x5a; // scramble the start of the compressed stream
    }
    path = dir.write("bad.zip", bytes);
    auto archive = ZipArchive::open(path);
    ASSERT_TRUE(archive);
    auto damaged = archive->open_entry(0);
    ASSERT_TRUE(damaged);
    const auto read = damaged->read_all();
    ASSERT_FALSE(read) << method;
    EXPECT_EQ(read.error().kind(), AudioErrorKind::Io) << method;
  }
}

TEST(ZipArchiveErrorTest, FilesThatAreNoArchiveAreZipErrors) {
  TempDir dir;
  const auto good = ZipWriter::build({{"x.mp3", bytes_of("abc")}});
  struct Case {
    std::string label;
    std::vector<std::uint8_t> bytes;
  };
  // Each file must fail at open with a Zip-kind error. The cases are plain text, an empty file, an
  // archive missing its last 10 bytes (inside the 22-byte end record), and one missing its first
  // 40 bytes, which moves the directory away from where the end record points.
  const std::vector<Case> cases = {
      {"text", bytes_of("just some notes, not an archive at all")},
      {"empty file", {}},
      {"cut before the end record", {good.begin(), good.end() - 10}},
      {"directory cut short", {good.begin() + 40, good.end()}},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("x.zip", c.bytes);
    const auto archive = ZipArchive::open(path);
    ASSERT_FALSE(archive) << c.label;
    EXPECT_EQ(archive.error().kind(), AudioErrorKind::Zip)
        << c.label << ": " << archive.error().message();
  }
}

// One expectation for KaraokeSource: the entries to archive, the expected audio text, the expected
// name, and the CDG text, where nullopt means no CDG may be found.
struct ZipSourceCase {
  std::string label;
  std::vector<ZipTestEntry> entries;
  std::string audio;
  std::string name;
  std::optional<std::string> cdg;
};

TEST(ZipSourceTest, TakesTheLastMp3AndTheLastCdgEntry) {
  // The cases expect the last .mp3 and last .cdg entries in directory order, matched in any letter
  // case. The name is the entry path minus its final extension. Folder entries and a name shorter
  // than an extension are passed over, and a bare .mp3 gives an empty name.
  const std::vector<ZipSourceCase> cases = {
      {"several mp3 entries",
       {{"a.mp3", bytes_of("A")},
        {"b.MP3", bytes_of("B"), zf::kMethodDeflate},
        {"lyrics.cdg", bytes_of("L"), zf::kMethodBzip2}},
       "B",
       "b",
       "L"},
      {"nested folder",
       {{"Album/", {}}, {"Album/x.mp3", bytes_of("X"), zf::kMethodZstd}},
       "X",
       "Album/x",
       std::nullopt},
      {"cdg before mp3, other folders",
       {{"one/Song.CDG", bytes_of("C1")},
        {"two/other.cdg", bytes_of("C2")},
        {"Disc 1/Song.mp3", bytes_of("M")},
        {"ab", bytes_of("?")}},
       "M",
       "Disc 1/Song",
       "C2"},
      {"dots in the name",
       {{"My.Song.v2.mp3", bytes_of("M")}, {"notes.txt", bytes_of("t")}},
       "M",
       "My.Song.v2",
       std::nullopt},
      {"bare extension entry", {{".mp3", bytes_of("M")}}, "M", "", std::nullopt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The archive file is named Song.ZIP, yet the expected names come from the entries, not from
    // this file name.
    const auto path = dir.write("Song.ZIP", ZipWriter::build(c.entries));
    const auto source = KaraokeSource::from_path(path);
    ASSERT_TRUE(source) << c.label << ": " << source.error().message();
    EXPECT_EQ(source->audio, bytes_of(c.audio)) << c.label;
    EXPECT_EQ(source->name, c.name) << c.label;
    if (c.cdg) {
      ASSERT_TRUE(source->cdg) << c.label;
      EXPECT_EQ(*source->cdg, bytes_of(*c.cdg)) << c.label;
    } else {
      EXPECT_FALSE(source->cdg) << c.label;
    }
  }
}

TEST(ZipSourceErrorTest, LoadFailures) {
  TempDir dir;
  const auto no_mp3 = dir.write("only.zip", ZipWriter::build({{"lyrics.cdg", bytes_of("L")}}));
  const auto empty = dir.write("empty.zip", ZipWriter::build({}));
  const auto text = dir.write("notes.zip", "not an archive");
  const auto encrypted = dir.write(
      "locked.zip",
      ZipWriter::build({{"a.mp3", bytes_of("A")},
                        {"readme.txt", bytes_of("t"), zf::kMethodStored, zf::kFlagEncrypted}}));
  const auto bad_crc = dir.write(
      "crc.zip", ZipWriter::build({{"a.mp3", bytes_of("A"), zf::kMethodStored, 0, {}, true}}));
  std::filesystem::create_directory(dir.path() / "folder.zip");
  // Each path must fail with the exact text. The cases are a CDG but no MP3, no entries, a
  // non-archive, an encrypted entry that is not the MP3, a bad CRC on the MP3, a missing path, and
  // a directory named like an archive.
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {no_mp3, "Playback error: No MP3 found in ZIP: " + no_mp3.string()},
      {empty, "Playback error: No MP3 found in ZIP: " + empty.string()},
      {text, "ZIP error: invalid Zip archive: Could not find central directory end"},
      {encrypted, "ZIP error: unsupported Zip archive: Password required to decrypt file"},
      {bad_crc, "I/O error: Invalid checksum"},
      {dir.path() / "absent.zip", "I/O error: No such file or directory"},
      {dir.path() / "folder.zip", "ZIP error: Is a directory"},
  };
  for (const auto& [path, message] : cases) {
    const auto result = KaraokeSource::from_path(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().message(), message) << path;
  }
}

} // namespace
} // namespace corvella::audio
