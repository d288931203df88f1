// A small zip archive writer for tests: stored, Deflate, bzip2 and Zstandard entries, with
// knobs to produce the damaged and unusual archives the reader must handle.
#pragma once

#include "zip_format.h"

#include <bzlib.h>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace corvella::audio::testing {

// One entry to write. data is the real uncompressed content, written whole whatever size is
// declared, and method may be any number, including ones compress_for_zip stores as-is.
struct ZipTestEntry {
  ZipTestEntry(std::string name_, std::vector<std::uint8_t> data_,
               std::uint16_t method_ = zip_format::kMethodStored, std::uint16_t flags_ = 0,
               std::optional<std::uint32_t> declared_size_ = {}, bool corrupt_crc_ = false)
      : name(std::move(name_)), data(std::move(data_)), method(method_), flags(flags_),
        declared_size(declared_size_), corrupt_crc(corrupt_crc_) {}

  std::string name;
  std::vector<std::uint8_t> data;
  std::uint16_t method;
  // Written unchanged into both headers, such as kFlagEncrypted or kFlagUtf8Name; the writer
  // neither encrypts nor re-encodes anything.
  std::uint16_t flags;
  // Only the size fields change, including the zip64 extras; the compressed bytes still come from
  // all of data.
  std::optional<std::uint32_t> declared_size; // uncompressed size to record instead of the real one
  bool corrupt_crc;                           // record a wrong CRC-32
};

struct ZipTestOptions {
  bool zip64 = false;  // sizes and offsets through zip64 extra fields and end records
  std::string prefix;  // bytes before the archive (like a self-extractor stub)
  std::string comment; // archive comment after the end record
};

// Each method compresses the whole buffer in one call into room sized by the library's worst-case
// bound, then shrinks the result to the bytes produced.
inline std::vector<std::uint8_t> compress_for_zip(std::uint16_t method,
                                                  const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  switch (method) {
  case zip_format::kMethodStored:
    return data;
  case zip_format::kMethodDeflate: {
    z_stream z{};
    // Negative window bits give raw Deflate with no zlib header or trailer, the form zip entries
    // hold; level 9.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
  case zip_format::kMethodBzip2: {
    // Here size is the room on the way in and the count of bytes written on the way out.
    auto size = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    out.resize(size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                             const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                             static_cast<unsigned>(data.size()), 9, 0, 0);
    out.resize(size);
    return out;
  }
  case zip_format::kMethodZstd: {
    out.resize(ZSTD_compressBound(data.size()));
    // ZSTD_compress returns the compressed length, which becomes the final size; level 3.
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
  }
  default:
    return data; // an unknown method: the bytes as they are
  }
}

// A little-endian byte appender. build drives one writer for the whole file and a fresh one for
// each central header, gathering those headers separately and appending them after all local
// entries.
class ZipWriter {
public:
  static std::vector<std::uint8_t> build(const std::vector<ZipTestEntry>& entries,
                                         const ZipTestOptions& options = {}) {
    ZipWriter w;
    w.out_.assign(options.prefix.begin(), options.prefix.end());
    // Offsets are counted from base, the end of the prefix, so a prefixed archive records
    // positions as if the prefix were absent.
    const std::size_t base = w.out_.size();
    std::vector<std::uint8_t> directory;
    for (const auto& e : entries) {
      const auto packed = compress_for_zip(e.method, e.data);
      std::uint32_t crc =
          static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
      if (e.corrupt_crc) {
        crc ^= 1;
      }
      const std::uint64_t size =
          e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
      const std::uint64_t offset = w.out_.size() - base;
      // With zip64, both 32-bit size fields and the offset hold this marker, and the real values
      // go in the extra field.
      const std::uint32_t m32 = zip_format::kZip64Marker32;
      // Local header.
      w.u32(zip_format::kLocalHeaderSignature);
      w.u16(options.zip64 ? 45 : 20);
      w.u16(e.flags);
      w.u16(e.method);
      // Modification time and date, fixed so the output does not depend on the clock.
      w.u16(0);
      w.u16(0x21);
      w.u32(crc);
      w.u32(options.zip64 ? m32 : static_cast<std::uint32_t>(packed.size()));
      w.u32(options.zip64 ? m32 : static_cast<std::uint32_t>(size));
      w.u16(static_cast<std::uint16_t>(e.name.size()));
      // 20 = 2-byte ID + 2-byte length + two 8-byte sizes; the central header's 28 adds the 8-byte
      // offset.
      w.u16(options.zip64 ? 20 : 0);
      w.text(e.name);
      if (options.zip64) {
        w.u16(zip_format::kZip64ExtraId);
        w.u16(16);
        w.u64(size);
        w.u64(packed.size());
      }
      w.out_.insert(w.out_.end(), packed.begin(), packed.end());
      // Central directory header.
      ZipWriter d;
      d.u32(zip_format::kCentralHeaderSignature);
      d.u16(options.zip64 ? 45 : 20);
      d.u16(options.zip64 ? 45 : 20);
      d.u16(e.flags);
      d.u16(e.method);
      d.u16(0);
      d.u16(0x21);
      d.u32(crc);
      d.u32(options.zip64 ? m32 : static_cast<std::uint32_t>(packed.size()));
      d.u32(options.zip64 ? m32 : static_cast<std::uint32_t>(size));
      d.u16(static_cast<std::uint16_t>(e.name.size()));
      d.u16(options.zip64 ? 28 : 0);
      // Comment length, disk number, and internal and external attributes are all zero.
      d.u16(0);
      d.u16(0);
      d.u16(0);
      d.u32(0);
      d.u32(options.zip64 ? m32 : static_cast<std::uint32_t>(offset));
      d.text(e.name);
      if (options.zip64) {
        d.u16(zip_format::kZip64ExtraId);
        d.u16(24);
        d.u64(size);
        d.u64(packed.size());
        d.u64(offset);
      }
      directory.insert(directory.end(), d.out_.begin(), d.out_.end());
    }
    // The directory begins right after the last local entry, again measured from base.
    const std::uint64_t directory_offset = w.out_.size() - base;
    w.out_.insert(w.out_.end(), directory.begin(), directory.end());
    if (options.zip64) {
      const std::uint64_t record_offset = w.out_.size() - base;
      w.u32(zip_format::kZip64EndSignature);
      // 44 is the record's length after its signature and this field: 2+2+4+4+8+8+8+8.
      w.u64(44);
      w.u16(45);
      w.u16(45);
      w.u32(0);
      w.u32(0);
      w.u64(entries.size());
      w.u64(entries.size());
      w.u64(directory.size());
      w.u64(directory_offset);
      // The locator follows the record and gives its offset, on disk 0 of 1 disk.
      w.u32(zip_format::kZip64LocatorSignature);
      w.u32(0);
      w.u64(record_offset);
      w.u32(1);
    }
    w.u32(zip_format::kEndOfCentralDirectorySignature);
    w.u16(0);
    w.u16(0);
    const auto count16 =
        options.zip64 ? zip_format::kZip64Marker16 : static_cast<std::uint16_t>(entries.size());
    w.u16(count16);
    w.u16(count16);
    w.u32(options.zip64 ? zip_format::kZip64Marker32
                        : static_cast<std::uint32_t>(directory.size()));
    w.u32(options.zip64 ? zip_format::kZip64Marker32
                        : static_cast<std::uint32_t>(directory_offset));
    // The comment is written raw after its length, so it may hold any bytes, even ones that look
    // like a signature.
    w.u16(static_cast<std::uint16_t>(options.comment.size()));
    w.text(options.comment);
    return std::move(w.out_);
  }

private:
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }

  std::vector<std::uint8_t> out_;
};

} // namespace corvella::audio::testing
