// Byte layout of the zip records the archive reader uses, as offsets from the start of each
// record; all integers little-endian. The reader names each field it reads by its offset
// constant below; the tests' archive writer writes the records field by field in this order.
//
// End of central directory, at the end of the file before a comment of up to 65,535 bytes:
//   offset  size  field
//        0     4  signature 0x06054b50
//        4     2  number of this disk
//        6     2  disk where the central directory starts
//        8     2  entries of the central directory on this disk
//       10     2  entries of the central directory in total
//       12     4  size of the central directory
//       16     4  offset of the central directory
//       20     2  comment length
//       22        the comment
//
// Zip64 end of central directory locator, just before the record above:
//   offset  size  field
//        0     4  signature 0x07064b50
//        4     4  disk of the zip64 end record
//        8     8  offset of the zip64 end record
//       16     4  number of disks
//
// Zip64 end of central directory (its 64-bit sizes and counts replace those above):
//   offset  size  field
//        0     4  signature 0x06064b50
//        4     8  size of the rest of the record
//       12     2  version made by
//       14     2  version needed
//       16     4  number of this disk
//       20     4  disk where the central directory starts
//       24     8  entries of the central directory on this disk
//       32     8  entries of the central directory in total
//       40     8  size of the central directory
//       48     8  offset of the central directory
//
// Central directory header, one per entry, back to back:
//   offset  size  field
//        0     4  signature 0x02014b50
//        4     2  version made by
//        6     2  version needed
//        8     2  flags
//       10     2  compression method
//       12     2  modification time
//       14     2  modification date
//       16     4  CRC-32 of the uncompressed data
//       20     4  compressed size
//       24     4  uncompressed size
//       28     2  name length
//       30     2  extra field length
//       32     2  comment length
//       34     2  disk where the entry starts
//       36     2  internal attributes
//       38     4  external attributes
//       42     4  offset of the local header
//       46        the name, the extra fields, the comment
//
// Extra field, one of several back to back in a header's extra fields:
//   offset  size  field
//        0     2  id
//        2     2  data length
//        4        the data
// Id 0x0001 (zip64) holds, in this order and only for the fields whose 32-bit value in the
// central directory header is 0xFFFFFFFF: u64 uncompressed size, u64 compressed size, u64
// offset of the local header.
//
// Local file header, before each entry's data:
//   offset  size  field
//        0     4  signature 0x04034b50
//        4     2  version needed
//        6     2  flags
//        8     2  compression method
//       10     2  modification time
//       12     2  modification date
//       14     4  CRC-32
//       18     4  compressed size
//       22     4  uncompressed size
//       26     2  name length
//       28     2  extra field length
//       30        the name, the extra fields, then the entry's data
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvella::audio::zip_format {

inline constexpr std::uint32_t kEndOfCentralDirectorySignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

inline constexpr std::size_t kEndOfCentralDirectorySize = 22;
inline constexpr std::size_t kMaxCommentSize = 0xFFFF;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kLocalHeaderSize = 30;

// Field offsets of each record, as in the tables above.
namespace directory_end {
inline constexpr std::size_t kThisDisk = 4;
inline constexpr std::size_t kDirectoryDisk = 6;
inline constexpr std::size_t kEntriesOnDisk = 8;
inline constexpr std::size_t kEntries = 10;
inline constexpr std::size_t kDirectorySize = 12;
inline constexpr std::size_t kDirectoryOffset = 16;
inline constexpr std::size_t kCommentLength = 20;
} // namespace directory_end

namespace zip64_locator {
inline constexpr std::size_t kEndRecordOffset = 8;
} // namespace zip64_locator

namespace zip64_end {
inline constexpr std::size_t kThisDisk = 16;
inline constexpr std::size_t kDirectoryDisk = 20;
inline constexpr std::size_t kEntriesOnDisk = 24;
inline constexpr std::size_t kEntries = 32;
inline constexpr std::size_t kDirectorySize = 40;
inline constexpr std::size_t kDirectoryOffset = 48;
} // namespace zip64_end

namespace central_header {
inline constexpr std::size_t kFlags = 8;
inline constexpr std::size_t kMethod = 10;
inline constexpr std::size_t kCrc32 = 16;
inline constexpr std::size_t kCompressedSize = 20;
inline constexpr std::size_t kUncompressedSize = 24;
inline constexpr std::size_t kNameLength = 28;
inline constexpr std::size_t kExtraLength = 30;
inline constexpr std::size_t kCommentLength = 32;
inline constexpr std::size_t kLocalHeaderOffset = 42;
} // namespace central_header

namespace extra_field {
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kDataLength = 2;
inline constexpr std::size_t kData = 4;
} // namespace extra_field

namespace local_header {
inline constexpr std::size_t kNameLength = 26;
inline constexpr std::size_t kExtraLength = 28;
} // namespace local_header

// Every record starts with its signature.
inline constexpr std::size_t kSignatureOffset = 0;

// Each record's fixed part ends with its last field above.
static_assert(directory_end::kCommentLength + 2 == kEndOfCentralDirectorySize);
static_assert(zip64_locator::kEndRecordOffset + 8 + 4 == kZip64LocatorSize);
static_assert(zip64_end::kDirectoryOffset + 8 == kZip64EndSize);
static_assert(central_header::kLocalHeaderOffset + 4 == kCentralHeaderSize);
static_assert(local_header::kExtraLength + 2 == kLocalHeaderSize);

inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;
inline constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

// Flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

// Compression methods read by the archive reader.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodBzip2 = 12;
inline constexpr std::uint16_t kMethodZstd = 93;

// Little-endian loads. REQUIRES: the bytes [at, at + width) lie inside `bytes`.
inline std::uint16_t load_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  assert(at + 2 <= bytes.size());
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
inline std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  assert(at + 4 <= bytes.size());
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}
inline std::uint64_t load_u64(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint64_t>(load_u32(bytes, at)) |
         (static_cast<std::uint64_t>(load_u32(bytes, at + 4)) << 32);
}

} // namespace corvella::audio::zip_format
