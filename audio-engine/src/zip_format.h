// Byte layout of the zip records the archive reader uses (all integers little-endian).
//
// End of central directory (at the end of the file, before a comment of up to 65,535 bytes):
//   u32 signature 0x06054b50, u16 this disk, u16 disk of the central directory,
//   u16 entries on this disk, u16 entries in total, u32 central directory size,
//   u32 central directory offset, u16 comment length, comment.
// Zip64 end of central directory locator (just before the record above):
//   u32 signature 0x07064b50, u32 disk of the zip64 record, u64 offset of the zip64 record,
//   u32 number of disks.
// Zip64 end of central directory:
//   u32 signature 0x06064b50, u64 size of the rest of the record, u16 version made by,
//   u16 version needed, u32 this disk, u32 disk of the central directory,
//   u64 entries on this disk, u64 entries in total, u64 central directory size,
//   u64 central directory offset.
// Central directory header, one per entry, back to back:
//   u32 signature 0x02014b50, u16 version made by, u16 version needed, u16 flags, u16 method,
//   u16 time, u16 date, u32 CRC-32, u32 compressed size, u32 uncompressed size,
//   u16 name length, u16 extra length, u16 comment length, u16 disk of start,
//   u16 internal attributes, u32 external attributes, u32 local header offset,
//   name, extra fields, comment.
// Extra field: u16 id, u16 data length, data. Id 0x0001 (zip64) holds, in this order and only
//   for the fields whose 32-bit value is 0xFFFFFFFF: u64 uncompressed size,
//   u64 compressed size, u64 local header offset.
// Local file header, before each entry's data:
//   u32 signature 0x04034b50, u16 version needed, u16 flags, u16 method, u16 time, u16 date,
//   u32 CRC-32, u32 compressed size, u32 uncompressed size, u16 name length,
//   u16 extra length, name, extra fields, then the entry's data.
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
