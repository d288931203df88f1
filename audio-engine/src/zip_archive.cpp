/*
 * Opens a Zip archive through its central directory and gives access to its entries.
 * ZipArchive::open finds the end record by scanning back from the end of the file, and replaces it
 * with the zip64 end record when a locator precedes it. It then reads and parses the directory
 * that lies just before that record, keeping as base_ the length of any data prepended to the
 * archive. open_entry checks one entry's local header, bounds, encryption, method and sizes before
 * making a ZipEntry, and ZipEntry::read_all decompresses the data and checks its CRC-32.
 */
#include "zip_archive.h"

#include "corvella/support/utf8.h"
#include "zip_decompress.h"
#include "zip_format.h"

#include <algorithm>
#include <cassert>
#include <fmt/format.h>
#include <unicode/unistr.h>

namespace corvella::audio {
namespace zf = zip_format;
namespace end = zip_format::directory_end;
namespace end64 = zip_format::zip64_end;
namespace central = zip_format::central_header;
namespace {

AudioError invalid(std::string_view why) {
  return AudioError::zip(fmt::format("invalid Zip archive: {}", why));
}
AudioError unsupported(std::string_view why) {
  return AudioError::zip(fmt::format("unsupported Zip archive: {}", why));
}

// A name without the UTF-8 flag is code page 437 unless it is plain ASCII.
std::string decode_name(std::span<const std::uint8_t> raw, bool utf8_flag) {
  const std::string_view bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
  // A name of plain ASCII reads the same in both encodings, so it takes the UTF-8 path.
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  if (utf8_flag || ascii) {
    return support::utf8_lossy(bytes);
  }
  const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), "ibm-437");
  std::string out;
  // A bogus string, as when ICU cannot convert, falls back to lossy UTF-8.
  if (text.isBogus()) {
    return support::utf8_lossy(bytes);
  }
  text.toUTF8String(out);
  return out;
}

// Reads `length` bytes at `offset`; a failure of the file is reported as a zip failure.
std::expected<std::vector<std::uint8_t>, AudioError>
read_record(const ReadOnlyFile& file, std::uint64_t offset, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  if (auto read = file.read_exact_at(offset, bytes); !read) {
    // A file that ends too soon therefore shows as a zip error carrying the file's text.
    return std::unexpected(AudioError::zip(read.error().detail()));
  }
  return bytes;
}

// The values of the end record, widened to 64 bits so the zip64 record can replace them.
struct DirectoryEnd {
  std::uint64_t position = 0; // where the last end record (zip64 or not) starts in the file
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};

// Finds the end of central directory record, scanning back over a possible comment.
std::expected<DirectoryEnd, AudioError> find_directory_end(const ReadOnlyFile& file) {
  const std::uint64_t size = file.size();
  // A file too small for even the fixed part of the end record cannot be an archive.
  if (size < zf::kEndOfCentralDirectorySize) {
    return std::unexpected(invalid("Could not find central directory end"));
  }
  // The tail covers the fixed record plus the longest comment it may carry, or the whole file when
  // that is shorter.
  const auto tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(size, zf::kEndOfCentralDirectorySize + zf::kMaxCommentSize));
  const std::uint64_t tail_start = size - tail_size;
  auto tail = read_record(file, tail_start, tail_size);
  if (!tail) {
    return std::unexpected(tail.error());
  }
  const std::span<const std::uint8_t> t = *tail;
  // pos starts at the last offset where a whole record fits and counts down to 0, so the candidate
  // nearest the end of the file is tried first.
  for (std::size_t pos = tail_size - zf::kEndOfCentralDirectorySize + 1; pos-- > 0;) {
    // A candidate is taken only when its signature matches and its stated comment fits in what is
    // left of the tail; bytes after the comment are allowed.
    if (zf::load_u32(t, pos + zf::kSignatureOffset) != zf::kEndOfCentralDirectorySignature ||
        pos + zf::kEndOfCentralDirectorySize + zf::load_u16(t, pos + end::kCommentLength) >
            tail_size) {
      continue;
    }
    const auto r = t.subspan(pos);
    // Both disk numbers must be 0, and the entry counts for this disk and for the whole archive
    // must agree.
    if (zf::load_u16(r, end::kThisDisk) != 0 || zf::load_u16(r, end::kDirectoryDisk) != 0 ||
        zf::load_u16(r, end::kEntriesOnDisk) != zf::load_u16(r, end::kEntries)) {
      return std::unexpected(unsupported("Support for multi-disk files is not implemented"));
    }
    // position is made absolute by adding the tail's start.
    return DirectoryEnd{tail_start + pos, zf::load_u16(r, end::kEntries),
                        zf::load_u32(r, end::kDirectorySize),
                        zf::load_u32(r, end::kDirectoryOffset)};
  }
  return std::unexpected(invalid("Could not find central directory end"));
}

// Replaces the 16- and 32-bit end record by the zip64 one when a locator precedes it.
std::expected<DirectoryEnd, AudioError> apply_zip64_end(const ReadOnlyFile& file,
                                                        DirectoryEnd end) {
  // The record is too close to the start of the file for a locator to fit before it.
  if (end.position < zf::kZip64LocatorSize) {
    return end;
  }
  auto locator = read_record(file, end.position - zf::kZip64LocatorSize, zf::kZip64LocatorSize);
  if (!locator) {
    return std::unexpected(locator.error());
  }
  // With no locator signature the archive is not zip64, and the classic values stand.
  if (zf::load_u32(*locator, zf::kSignatureOffset) != zf::kZip64LocatorSignature) {
    return end;
  }
  const std::uint64_t record_at = zf::load_u64(*locator, zf::zip64_locator::kEndRecordOffset);
  // The zip64 record must end before the locator; the test is written so the unsigned subtraction
  // never wraps.
  if (end.position < zf::kZip64LocatorSize + zf::kZip64EndSize ||
      record_at > end.position - zf::kZip64LocatorSize - zf::kZip64EndSize) {
    return std::unexpected(invalid("Invalid zip64 end of central directory locator"));
  }
  auto record = read_record(file, record_at, zf::kZip64EndSize);
  if (!record) {
    return std::unexpected(record.error());
  }
  const std::span<const std::uint8_t> r = *record;
  if (zf::load_u32(r, zf::kSignatureOffset) != zf::kZip64EndSignature) {
    return std::unexpected(invalid("Invalid zip64 end of central directory record"));
  }
  if (zf::load_u32(r, end64::kThisDisk) != 0 || zf::load_u32(r, end64::kDirectoryDisk) != 0 ||
      zf::load_u64(r, end64::kEntriesOnDisk) != zf::load_u64(r, end64::kEntries)) {
    return std::unexpected(unsupported("Support for multi-disk files is not implemented"));
  }
  // position now marks the zip64 record, so the directory is expected right before it.
  return DirectoryEnd{record_at, zf::load_u64(r, end64::kEntries),
                      zf::load_u64(r, end64::kDirectorySize),
                      zf::load_u64(r, end64::kDirectoryOffset)};
}

// Takes the 64-bit values of the zip64 extra field for the fields marked 0xFFFFFFFF.
std::expected<void, AudioError> apply_zip64_extra(std::span<const std::uint8_t> extra,
                                                  ZipEntryInfo& info, bool wide_uncompressed,
                                                  bool wide_compressed, bool wide_offset) {
  // Each block is an id, a data length and the data; a block running past the field ends the walk
  // with no error.
  for (std::size_t at = 0; at + zf::extra_field::kData <= extra.size();) {
    const std::uint16_t id = zf::load_u16(extra, at + zf::extra_field::kId);
    const std::size_t length = zf::load_u16(extra, at + zf::extra_field::kDataLength);
    if (at + zf::extra_field::kData + length > extra.size()) {
      break;
    }
    if (id == zf::kZip64ExtraId) {
      const auto data = extra.subspan(at + zf::extra_field::kData, length);
      std::size_t field = 0;
      // The zip64 block holds only the widened fields, in this order: if only the compressed size
      // and the offset are wide, its first 8 bytes are the size and the next 8 the offset.
      for (auto [wide, target] : {std::pair{wide_uncompressed, &info.uncompressed_size},
                                  std::pair{wide_compressed, &info.compressed_size},
                                  std::pair{wide_offset, &info.local_header_offset}}) {
        if (!wide) {
          continue;
        }
        if (field + 8 > data.size()) {
          return std::unexpected(invalid("Invalid zip64 extra field"));
        }
        *target = zf::load_u64(data, field);
        field += 8;
      }
      return {};
    }
    at += zf::extra_field::kData + length;
  }
  // Without a zip64 block the 0xFFFFFFFF values are left as read.
  return {};
}

// Parses `count` central directory headers from `directory`.
std::expected<std::vector<ZipEntryInfo>, AudioError>
parse_directory(std::span<const std::uint8_t> directory, std::uint64_t count) {
  std::vector<ZipEntryInfo> entries;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Written as a subtraction so it cannot wrap: at never passes the directory size, since each
    // step adds a record_len already checked against what is left.
    if (directory.size() - at < zf::kCentralHeaderSize ||
        zf::load_u32(directory, at + zf::kSignatureOffset) != zf::kCentralHeaderSignature) {
      return std::unexpected(invalid("Invalid Central Directory header"));
    }
    const auto h = directory.subspan(at);
    const std::size_t name_len = zf::load_u16(h, central::kNameLength);
    const std::size_t extra_len = zf::load_u16(h, central::kExtraLength);
    const std::size_t comment_len = zf::load_u16(h, central::kCommentLength);
    const std::size_t record_len = zf::kCentralHeaderSize + name_len + extra_len + comment_len;
    if (record_len > h.size()) {
      return std::unexpected(invalid("Invalid Central Directory header"));
    }
    ZipEntryInfo info;
    info.flags = zf::load_u16(h, central::kFlags);
    info.method = zf::load_u16(h, central::kMethod);
    info.crc32 = zf::load_u32(h, central::kCrc32);
    info.compressed_size = zf::load_u32(h, central::kCompressedSize);
    info.uncompressed_size = zf::load_u32(h, central::kUncompressedSize);
    info.local_header_offset = zf::load_u32(h, central::kLocalHeaderOffset);
    info.name = decode_name(h.subspan(zf::kCentralHeaderSize, name_len),
                            (info.flags & zf::kFlagUtf8Name) != 0);
    // Only fields holding the 32-bit marker are taken from the zip64 extra field.
    auto wide = apply_zip64_extra(h.subspan(zf::kCentralHeaderSize + name_len, extra_len), info,
                                  info.uncompressed_size == zf::kZip64Marker32,
                                  info.compressed_size == zf::kZip64Marker32,
                                  info.local_header_offset == zf::kZip64Marker32);
    if (!wide) {
      return std::unexpected(wide.error());
    }
    entries.push_back(std::move(info));
    // The next header follows this one's name, extra field and comment.
    at += record_len;
  }
  return entries;
}

} // namespace

std::expected<ZipArchive, AudioError> ZipArchive::open(const std::filesystem::path& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) {
    return std::unexpected(file.error());
  }
  auto last_record = find_directory_end(*file);
  if (!last_record) {
    return std::unexpected(last_record.error());
  }
  auto end = apply_zip64_end(*file, *last_record);
  if (!end) {
    return std::unexpected(end.error());
  }
  // The directory sits just before its end record; any difference from its recorded offset is
  // data prepended to the archive.
  if (end->directory_size > end->position ||
      end->directory_offset > end->position - end->directory_size ||
      end->directory_size > kMaxZipEntrySize) {
    return std::unexpected(invalid("Invalid central directory size or offset"));
  }
  // The directory is read where it actually sits, just before the end record, not at its recorded
  // offset.
  const std::uint64_t directory_start = end->position - end->directory_size;
  auto directory =
      read_record(*file, directory_start, static_cast<std::size_t>(end->directory_size));
  if (!directory) {
    return std::unexpected(directory.error());
  }
  // Only the entry count from the end record is parsed; any directory bytes after those entries
  // are ignored.
  auto entries = parse_directory(*directory, end->entries);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  // base_ is the prepended length: a directory recorded at 5000 but found at 5100 gives 100, which
  // is added to each local header offset.
  return ZipArchive(std::move(*file), directory_start - end->directory_offset, std::move(*entries));
}

std::expected<ZipEntry, AudioError> ZipArchive::open_entry(std::size_t index) const {
  // The index must be in range; the assert checks this only in builds without NDEBUG.
  assert(index < entries_.size());
  const ZipEntryInfo& info = entries_[index];
  const std::uint64_t size = file_.size();
  // Written as subtractions so nothing wraps; base_ is at most the directory start, which lies
  // inside the file.
  if (info.local_header_offset > size - base_ ||
      size - base_ - info.local_header_offset < zf::kLocalHeaderSize) {
    return std::unexpected(invalid("Invalid local file header"));
  }
  const std::uint64_t header_at = base_ + info.local_header_offset;
  auto header = read_record(file_, header_at, zf::kLocalHeaderSize);
  if (!header) {
    return std::unexpected(header.error());
  }
  if (zf::load_u32(*header, zf::kSignatureOffset) != zf::kLocalHeaderSignature) {
    return std::unexpected(invalid("Invalid local file header"));
  }
  // The data follows the local header's own name and extra field, whose lengths can differ from
  // the central directory's.
  const std::uint64_t data_at = header_at + zf::kLocalHeaderSize +
                                zf::load_u16(*header, zf::local_header::kNameLength) +
                                zf::load_u16(*header, zf::local_header::kExtraLength);
  // Only the compressed bytes must lie inside the file; the uncompressed size is bounded below.
  if (data_at > size || info.compressed_size > size - data_at) {
    return std::unexpected(invalid("Entry data lies beyond the end of the file"));
  }
  if ((info.flags & (zf::kFlagEncrypted | zf::kFlagStrongEncryption)) != 0) {
    return std::unexpected(unsupported("Password required to decrypt file"));
  }
  // Stored, Deflate, bzip2 and Zstandard are the only methods let through.
  if (info.method != zf::kMethodStored && info.method != zf::kMethodDeflate &&
      info.method != zf::kMethodBzip2 && info.method != zf::kMethodZstd) {
    return std::unexpected(unsupported("Compression method not supported"));
  }
  if (info.compressed_size > kMaxZipEntrySize || info.uncompressed_size > kMaxZipEntrySize) {
    return std::unexpected(unsupported("Entry larger than 1 GiB"));
  }
  return ZipEntry(file_, info, data_at);
}

// Decompresses with the given cap, then checks the CRC-32 of the result against the directory's
// value; a mismatch is an Io error, not a zip one.
std::expected<std::vector<std::uint8_t>, AudioError> ZipEntry::read_all(std::uint64_t cap) const {
  CompressedInput input(file_, data_offset_, info_.compressed_size);
  auto bytes = decompress_entry(info_.method, input, cap);
  if (!bytes) {
    return bytes;
  }
  if (crc32_of(*bytes) != info_.crc32) {
    return std::unexpected(AudioError::io("Invalid checksum"));
  }
  return bytes;
}

} // namespace corvella::audio
