/*
 * Decompresses one zip entry's data. CompressedInput hands out the stored bytes in chunks,
 * decompress_entry picks a decoder by method, and each decoder writes into an Output that enforces
 * the size cap. Each decoder drains its library into Output until a chunk is used up and output
 * room was left over, then asks for the next chunk. An empty chunk means the input ended. Output
 * joins its blocks into one vector only when a decoder finishes.
 */
#include "zip_decompress.h"

#include "zip_format.h"

#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <limits>
#include <memory>
#include <zlib.h>
#include <zstd.h>

namespace corvella::audio {
namespace {

// Both the read size of CompressedInput and the size of the first output block.
constexpr std::size_t kChunk = 64 * 1024;

// Decoder start failures, truncation and corrupt data are Io. An over-cap output or an unknown
// method is Zip.
AudioError corrupt(const char* what) {
  return AudioError::io(what);
}

// Output that grows in blocks and refuses to pass its cap. Blocks are never moved while data
// arrives, and the room offered ends one byte past the cap (enough to tell that the data is
// larger), so memory never passes the cap by more than one block: a bomb is refused at once
// when it fills that byte. The blocks are joined into one buffer only at the end.
class Output {
public:
  // limit_ is the cap plus one, and clamping the cap to half the size_t range keeps that addition
  // from overflowing. With a cap of 100, limit_ is 101, so 100 bytes pass and the 101st fails.
  explicit Output(std::uint64_t cap)
      : limit_(static_cast<std::size_t>(std::min<std::uint64_t>(cap, kMaxCap) + 1)) {}

  // Room after the bytes written so far. REQUIRES: the last commit succeeded.
  std::span<std::uint8_t> space() {
    // A new block is added at the start and whenever the last one is full. It never runs past
    // limit_: with a cap of 100 the first block is 101 bytes, not 64 KiB. The precondition keeps
    // used_ below limit_, so each block has at least one byte.
    if (blocks_.empty() || last_used_ == blocks_.back().size) {
      const std::size_t size = std::min(next_block_, limit_ - used_);
      blocks_.push_back(Block{std::make_unique_for_overwrite<std::uint8_t[]>(size), size});
      last_used_ = 0;
      // Block sizes double from 64 KiB up to 8 MiB, so a large entry needs few blocks while a
      // small one reserves little.
      next_block_ = std::min(2 * next_block_, kLargestBlock);
    }
    const Block& block = blocks_.back();
    return std::span(block.data.get() + last_used_, block.size - last_used_);
  }
  std::expected<void, AudioError> commit(std::size_t count) {
    used_ += count;
    last_used_ += count;
    // Reaching limit_ means at least one byte past the cap was produced, so decoding stops here.
    if (used_ >= limit_) {
      return std::unexpected(AudioError::zip("unsupported Zip archive: Entry larger than 1 GiB"));
    }
    return {};
  }
  // Everything written, as one buffer.
  std::vector<std::uint8_t> take() {
    std::vector<std::uint8_t> out;
    out.reserve(used_);
    for (Block& block : blocks_) {
      // Only the last block can be partly filled. With blocks of 64 KiB and 128 KiB and 100 KiB
      // used, this copies 64 KiB, then 36 KiB.
      const std::size_t n = std::min(block.size, used_ - out.size());
      out.insert(out.end(), block.data.get(), block.data.get() + n);
      block.data.reset(); // freed as soon as it is copied
    }
    blocks_.clear();
    return out;
  }

private:
  static constexpr std::uint64_t kMaxCap = std::numeric_limits<std::size_t>::max() / 2;
  static constexpr std::size_t kLargestBlock = 8 * 1024 * 1024;

  std::size_t limit_; // the cap plus one byte
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
  };

  std::vector<Block> blocks_;
  std::size_t next_block_ = kChunk;
  std::size_t last_used_ = 0; // bytes written into the last block
  std::size_t used_ = 0;
};

std::expected<std::vector<std::uint8_t>, AudioError> copy_stored(CompressedInput& input,
                                                                 Output& out) {
  for (;;) {
    auto chunk = input.next();
    if (!chunk) {
      return std::unexpected(chunk.error());
    }
    if (chunk->empty()) {
      return out.take();
    }
    for (std::span<const std::uint8_t> rest = *chunk; !rest.empty();) {
      auto room = out.space();
      const std::size_t n = std::min(room.size(), rest.size());
      std::memcpy(room.data(), rest.data(), n);
      rest = rest.subspan(n);
      if (auto ok = out.commit(n); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
}

struct ZStream {
  z_stream z{};
  ZStream() = default;
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  ~ZStream() { inflateEnd(&z); }
};

std::expected<std::vector<std::uint8_t>, AudioError> inflate_raw(CompressedInput& input,
                                                                 Output& out) {
  ZStream s;
  // Negative window bits select raw Deflate with no zlib header or trailer, as zip stores it.
  if (inflateInit2(&s.z, -MAX_WBITS) != Z_OK) {
    return std::unexpected(corrupt("Deflate decoder could not start"));
  }
  for (;;) {
    auto chunk = input.next();
    if (!chunk) {
      return std::unexpected(chunk.error());
    }
    // Input running out before Z_STREAM_END means the Deflate stream is truncated.
    if (chunk->empty()) {
      return std::unexpected(corrupt("unexpected end of Deflate data"));
    }
    s.z.next_in = const_cast<Bytef*>(chunk->data());
    s.z.avail_in = static_cast<uInt>(chunk->size());
    // Runs until the chunk is used up and the decoder had output room to spare.
    for (;;) {
      auto room = out.space();
      s.z.next_out = room.data();
      s.z.avail_out = static_cast<uInt>(room.size());
      const int rc = inflate(&s.z, Z_NO_FLUSH);
      // The bytes are committed before rc is checked, so output from the final call counts toward
      // the cap and appears in the result.
      if (auto ok = out.commit(room.size() - s.z.avail_out); !ok) {
        return std::unexpected(ok.error());
      }
      if (rc == Z_STREAM_END) {
        // Any compressed bytes after the end of the stream are left unread.
        return out.take();
      }
      // Z_BUF_ERROR is accepted only when the whole chunk was consumed and the decoder just needs
      // more input. With input still left, no progress was possible, and that counts as corrupt.
      if ((rc != Z_OK && rc != Z_BUF_ERROR) || (rc == Z_BUF_ERROR && s.z.avail_in > 0)) {
        return std::unexpected(corrupt("corrupt Deflate data"));
      }
      // A full output buffer may mean the decoder still holds output, so it is called again even
      // after the input is used up.
      if (s.z.avail_in == 0 && s.z.avail_out > 0) {
        break;
      }
    }
  }
}

struct BzStream {
  bz_stream bz{};
  BzStream() = default;
  BzStream(const BzStream&) = delete;
  BzStream& operator=(const BzStream&) = delete;
  ~BzStream() { BZ2_bzDecompressEnd(&bz); }
};

std::expected<std::vector<std::uint8_t>, AudioError> bunzip(CompressedInput& input, Output& out) {
  BzStream s;
  if (BZ2_bzDecompressInit(&s.bz, 0, 0) != BZ_OK) {
    return std::unexpected(corrupt("bzip2 decoder could not start"));
  }
  for (;;) {
    auto chunk = input.next();
    if (!chunk) {
      return std::unexpected(chunk.error());
    }
    if (chunk->empty()) {
      return std::unexpected(corrupt("unexpected end of bzip2 data"));
    }
    s.bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(chunk->data()));
    s.bz.avail_in = static_cast<unsigned>(chunk->size());
    for (;;) {
      auto room = out.space();
      s.bz.next_out = reinterpret_cast<char*>(room.data());
      s.bz.avail_out = static_cast<unsigned>(room.size());
      const int rc = BZ2_bzDecompress(&s.bz);
      if (auto ok = out.commit(room.size() - s.bz.avail_out); !ok) {
        return std::unexpected(ok.error());
      }
      if (rc == BZ_STREAM_END) {
        return out.take();
      }
      // Every code other than BZ_OK and BZ_STREAM_END is treated as corrupt data.
      if (rc != BZ_OK) {
        return std::unexpected(corrupt("corrupt bzip2 data"));
      }
      if (s.bz.avail_in == 0 && s.bz.avail_out > 0) {
        break;
      }
    }
  }
}

struct ZstdContext {
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  ZstdContext() = default;
  ZstdContext(const ZstdContext&) = delete;
  ZstdContext& operator=(const ZstdContext&) = delete;
  ~ZstdContext() { ZSTD_freeDCtx(ctx); }
};

// Decodes every Zstandard frame in the data; the data must end at the end of a frame.
std::expected<std::vector<std::uint8_t>, AudioError> unzstd(CompressedInput& input, Output& out) {
  ZstdContext s;
  if (s.ctx == nullptr) {
    return std::unexpected(corrupt("Zstandard decoder could not start"));
  }
  // ZSTD_decompressStream returns 0 once a frame is fully decoded and flushed. At the end of input
  // this tells whether the data stopped inside a frame.
  std::size_t pending = 1; // nonzero while a frame is unfinished
  // An entry with no compressed bytes at all is refused rather than read as empty.
  bool any = false;
  for (;;) {
    auto chunk = input.next();
    if (!chunk) {
      return std::unexpected(chunk.error());
    }
    if (chunk->empty()) {
      if (pending != 0 || !any) {
        return std::unexpected(corrupt("unexpected end of Zstandard data"));
      }
      return out.take();
    }
    any = true;
    ZSTD_inBuffer in{chunk->data(), chunk->size(), 0};
    for (;;) {
      auto room = out.space();
      ZSTD_outBuffer o{room.data(), room.size(), 0};
      // The context moves on to the next frame when one ends, so concatenated frames are decoded
      // in turn.
      pending = ZSTD_decompressStream(s.ctx, &o, &in);
      if (ZSTD_isError(pending)) {
        return std::unexpected(corrupt("corrupt Zstandard data"));
      }
      if (auto ok = out.commit(o.pos); !ok) {
        return std::unexpected(ok.error());
      }
      if (in.pos == in.size && o.pos < o.size) {
        break; // the chunk is used up and nothing is left to flush
      }
    }
  }
}

} // namespace

std::expected<std::span<const std::uint8_t>, AudioError> CompressedInput::next() {
  // At most 64 KiB per call: a 150,000-byte entry comes as 65,536, 65,536 and 18,928 bytes, then
  // an empty span.
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, kChunk));
  // One buffer is reused for every chunk, which is why a span is valid only until the next call.
  chunk_.resize(n);
  if (n == 0) {
    return std::span<const std::uint8_t>();
  }
  if (auto read = file_.read_exact_at(offset_, chunk_); !read) {
    return std::unexpected(read.error());
  }
  offset_ += n;
  remaining_ -= n;
  return std::span<const std::uint8_t>(chunk_);
}

std::expected<std::vector<std::uint8_t>, AudioError>
decompress_entry(std::uint16_t method, CompressedInput& input, std::uint64_t cap) {
  Output out(cap);
  switch (method) {
  case zip_format::kMethodStored:
    return copy_stored(input, out);
  case zip_format::kMethodDeflate:
    return inflate_raw(input, out);
  case zip_format::kMethodBzip2:
    return bunzip(input, out);
  case zip_format::kMethodZstd:
    return unzstd(input, out);
  // An unknown method is a Zip error, because none of the data is read.
  default:
    return std::unexpected(
        AudioError::zip("unsupported Zip archive: Compression method not supported"));
  }
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  // Called with a null buffer, crc32 returns zlib's initial CRC, which seeds the running value.
  uLong crc = crc32(0L, Z_NULL, 0);
  std::span<const std::uint8_t> rest = bytes;
  while (!rest.empty()) {
    // zlib takes the length as uInt, so a larger span is fed in pieces, each continuing the
    // previous CRC.
    const std::size_t n = std::min<std::size_t>(rest.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, rest.data(), static_cast<uInt>(n));
    rest = rest.subspan(n);
  }
  return static_cast<std::uint32_t>(crc);
}

} // namespace corvella::audio
