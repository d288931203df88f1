/*
 * Decodes audio held in memory with libsndfile, whose virtual I/O callbacks read from a
 * MemoryReader that owns the bytes. open_sndfile moves the caller's bytes into the reader. On each
 * failure it closes any open file and moves the bytes back, so the caller can try another decoder.
 * SndfileDecoder reads 16-bit samples into a scratch buffer of whole frames and serves floats from
 * it, so one read may end inside a frame and the next read continues there.
 */
#include "sndfile_decoder.h"

#include "memory_reader.h"
#include "sample_convert.h"

#include <cstdint>
#include <sndfile.h>

namespace corvella::audio::detail {
namespace {

sf_count_t vio_length(void* user) {
  return static_cast<MemoryReader*>(user)->size();
}

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  const std::int64_t pos = reader->seek(offset, whence);
  // A failed seek reports the position unchanged instead of a negative value.
  return pos < 0 ? reader->tell() : pos;
}

sf_count_t vio_read(void* dst, sf_count_t count, void* user) {
  if (count <= 0) {
    return 0;
  }
  return static_cast<sf_count_t>(
      static_cast<MemoryReader*>(user)->read(dst, static_cast<std::size_t>(count)));
}

// Files are only opened for reading, so nothing is ever written.
sf_count_t vio_write(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t vio_tell(void* user) {
  return static_cast<MemoryReader*>(user)->tell();
}

SF_VIRTUAL_IO virtual_io() {
  return SF_VIRTUAL_IO{vio_length, vio_seek, vio_read, vio_write, vio_tell};
}

struct SndfileDeleter {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using File = std::unique_ptr<SNDFILE, SndfileDeleter>;

constexpr std::size_t kScratchSamples = 8192;
// Bounds the channel count so it fits channels_ and leaves the scratch buffer room for at least
// one frame.
constexpr int kMaxChannels = 64;

class SndfileDecoder final : public Decoder {
public:
  // The scratch size is cut to whole frames: 6 channels give 8190 samples instead of 8192.
  SndfileDecoder(std::unique_ptr<MemoryReader> reader, File file, const SF_INFO& info)
      : reader_(std::move(reader)), file_(std::move(file)),
        channels_(static_cast<std::uint16_t>(info.channels)),
        rate_(static_cast<std::uint32_t>(info.samplerate)), frames_(info.frames),
        scratch_(kScratchSamples - kScratchSamples % channels_) {}

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }

  std::size_t read(std::span<float> out) override {
    std::size_t written = 0;
    while (written < out.size() && !ended_) {
      // Whole frames only; a caller asking for a partial frame gets it from `pending_`.
      if (pending_pos_ < pending_len_) {
        const std::size_t n = std::min(out.size() - written, pending_len_ - pending_pos_);
        s16_to_float(std::span(scratch_).subspan(pending_pos_, n), out.subspan(written, n));
        pending_pos_ += n;
        written += n;
        continue;
      }
      const sf_count_t got =
          sf_read_short(file_.get(), scratch_.data(), static_cast<sf_count_t>(scratch_.size()));
      // A count of zero or less ends the stream for good, and later reads return 0.
      if (got <= 0) {
        ended_ = true;
        break;
      }
      pending_pos_ = 0;
      pending_len_ = static_cast<std::size_t>(got);
    }
    return written;
  }

  void skip(double seconds) override {
    const std::uint64_t frames = frames_in(seconds, rate_);
    if (frames == 0) {
      return;
    }
    // A skip to or past the known length ends the stream; a negative frames_, meaning an unknown
    // length, falls through to sf_seek.
    if (frames_ >= 0 && frames >= static_cast<std::uint64_t>(frames_)) {
      ended_ = true;
      return;
    }
    if (sf_seek(file_.get(), static_cast<sf_count_t>(frames), SEEK_SET) < 0) {
      ended_ = true;
    }
  }

private:
  std::unique_ptr<MemoryReader> reader_; // must outlive file_, which reads through it
  File file_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  sf_count_t frames_;
  std::vector<std::int16_t> scratch_;
  std::size_t pending_pos_ = 0;
  std::size_t pending_len_ = 0;
  bool ended_ = false;
};

} // namespace

std::expected<std::unique_ptr<Decoder>, DecodeError> open_sndfile(std::vector<std::uint8_t>& bytes,
                                                                  bool& is_mpeg) {
  is_mpeg = false;
  auto reader = std::make_unique<MemoryReader>(std::move(bytes));
  SF_VIRTUAL_IO io = virtual_io();
  SF_INFO info{};
  File file(sf_open_virtual(&io, SFM_READ, &info, reader.get()));
  if (!file) {
    // With no file handle, sf_strerror gives the text of the last failed open.
    std::string text = sf_strerror(nullptr);
    bytes = reader->release();
    return std::unexpected(DecodeError(std::move(text)));
  }
  const int type = info.format & SF_FORMAT_TYPEMASK;
  if (type == SF_FORMAT_MPEG || info.channels <= 0 || info.channels > kMaxChannels ||
      info.samplerate <= 0) {
    is_mpeg = type == SF_FORMAT_MPEG;
    // The file is closed before the bytes are taken back, since libsndfile reads through the
    // reader.
    file.reset();
    bytes = reader->release();
    return std::unexpected(DecodeError("Unsupported audio stream"));
  }
  return std::make_unique<SndfileDecoder>(std::move(reader), std::move(file), info);
}

} // namespace corvella::audio::detail
