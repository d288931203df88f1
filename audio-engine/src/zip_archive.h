// ZipArchive: a zip archive read from its central directory, entries in directory order.
// Reads stored, Deflate, bzip2 and Zstandard entries. Owns the open file; entries opened from
// it borrow the archive and must not outlive it. Not thread-safe.
//
// Errors: a file that is not a readable archive, and an entry that cannot be opened (bad local
// header, encryption, another method, a size over the cap) are Zip; an entry whose data cannot
// be read or decompressed, or whose checksum does not match, is Io.
#pragma once

#include "corvella/audio/audio_error.h"
#include "read_only_file.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corvella::audio {

// Entries larger than this (declared or actual, compressed or not) are refused.
inline constexpr std::uint64_t kMaxZipEntrySize = kMaxReadSize;

struct ZipEntryInfo {
  std::string name; // stored name as UTF-8 (CP437 names converted), folders included
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0; // from the start of the archive proper
};

class ZipArchive;

// One opened entry: its directory record and where its data starts. Borrows the archive.
class ZipEntry {
public:
  [[nodiscard]] const std::string& name() const { return info_.name; }
  [[nodiscard]] const ZipEntryInfo& info() const { return info_; }
  // Reads and decompresses the whole entry, growing the buffer as data arrives (never sized
  // from the declared size); output beyond `cap` bytes fails with Zip.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, AudioError>
  read_all(std::uint64_t cap = kMaxZipEntrySize) const;

private:
  friend class ZipArchive;
  ZipEntry(const ReadOnlyFile& file, ZipEntryInfo info, std::uint64_t data_offset)
      : file_(file), info_(std::move(info)), data_offset_(data_offset) {}

  const ReadOnlyFile& file_;
  ZipEntryInfo info_;
  std::uint64_t data_offset_;
};

class ZipArchive {
public:
  // Opens the file as ReadOnlyFile::open does (Io; Playback for a FIFO, device or socket and for
  // a file over 1 GiB, before anything is read) and reads its central directory (Zip on
  // failure).
  [[nodiscard]] static std::expected<ZipArchive, AudioError>
  open(const std::filesystem::path& path);

  [[nodiscard]] std::size_t entry_count() const { return entries_.size(); }
  // Opens entry `index` (REQUIRES: index < entry_count()): checks its local header, that it is
  // not encrypted, that its method is readable and that its sizes lie within the cap.
  [[nodiscard]] std::expected<ZipEntry, AudioError> open_entry(std::size_t index) const;

private:
  ZipArchive(ReadOnlyFile file, std::uint64_t base, std::vector<ZipEntryInfo> entries)
      : file_(std::move(file)), base_(base), entries_(std::move(entries)) {}

  ReadOnlyFile file_;
  std::uint64_t base_; // bytes prepended to the archive (self-extractors), 0 normally
  std::vector<ZipEntryInfo> entries_;
};

} // namespace corvella::audio
