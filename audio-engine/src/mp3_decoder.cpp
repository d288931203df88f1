#include "mp3_decoder.h"

#include "memory_reader.h"
#include "sample_convert.h"

#include <cstdint>
#include <mpg123.h>
#include <mutex>
#include <sys/types.h>

namespace corvella::audio::detail {
namespace {

mpg123_ssize_t read_cb(void* handle, void* dst, size_t n) {
  return static_cast<mpg123_ssize_t>(static_cast<MemoryReader*>(handle)->read(dst, n));
}

off_t seek_cb(void* handle, off_t offset, int whence) {
  return static_cast<off_t>(static_cast<MemoryReader*>(handle)->seek(offset, whence));
}

struct HandleDeleter {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

constexpr std::size_t kScratchSamples = 8192;

class Mp3Decoder final : public Decoder {
public:
  Mp3Decoder(std::unique_ptr<MemoryReader> reader, Handle handle, std::uint16_t channels,
             std::uint32_t rate)
      : reader_(std::move(reader)), handle_(std::move(handle)), channels_(channels), rate_(rate),
        scratch_(kScratchSamples) {}

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }

  std::size_t read(std::span<float> out) override {
    std::size_t written = 0;
    int idle = 0;
    while (written < out.size() && !ended_) {
      const std::size_t want = std::min(out.size() - written, scratch_.size());
      size_t done = 0;
      const int rc =
          mpg123_read(handle_.get(), scratch_.data(), want * sizeof(std::int16_t), &done);
      const std::size_t got = done / sizeof(std::int16_t);
      s16_to_float(std::span(scratch_).first(got), out.subspan(written, got));
      written += got;
      if (!goes_on(rc)) {
        ended_ = true; // end of stream, or an error other than damage to skip
      } else if (got == 0 && ++idle > 64) {
        ended_ = true; // no progress: treat as the end rather than spin
      }
    }
    return written;
  }

  void skip(double seconds) override {
    const std::uint64_t frames = frames_in(seconds, rate_);
    if (frames == 0) {
      return;
    }
    // A full scan builds the frame index, which makes the seek sample-accurate.
    (void)mpg123_scan(handle_.get());
    const off_t length = mpg123_length(handle_.get());
    if (length >= 0 && frames >= static_cast<std::uint64_t>(length)) {
      ended_ = true;
      return;
    }
    if (mpg123_seek(handle_.get(), static_cast<off_t>(frames), SEEK_SET) < 0) {
      ended_ = true;
    }
  }

private:
  // Whether decoding goes on after `rc`: yes after samples or a format change, and after a
  // failed resync that got further into the bytes than the one before (the damage is skipped
  // and the search starts again past it); no at the end of the stream or after other errors.
  bool goes_on(int rc) {
    if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
      return true;
    }
    if (rc != MPG123_ERR) {
      return false;
    }
    const int code = mpg123_errcode(handle_.get());
    if (code != MPG123_RESYNC_FAIL && code != MPG123_OUT_OF_SYNC) {
      return false;
    }
    const off_t at = mpg123_tell_stream(handle_.get());
    if (at <= resync_failed_at_) {
      return false;
    }
    resync_failed_at_ = at;
    return true;
  }

  std::unique_ptr<MemoryReader> reader_; // must outlive handle_, which reads through it
  Handle handle_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  std::vector<std::int16_t> scratch_;
  bool ended_ = false;
  off_t resync_failed_at_ = -1; // stream offset of the last failed resync
};

} // namespace

std::expected<std::unique_ptr<Decoder>, DecodeError> open_mp3(std::vector<std::uint8_t>& bytes) {
  static std::once_flag init;
  std::call_once(init, [] { (void)mpg123_init(); });

  int err = MPG123_OK;
  Handle handle(mpg123_new(nullptr, &err));
  if (!handle) {
    return std::unexpected(DecodeError(mpg123_plain_strerror(err)));
  }
  mpg123_handle* mh = handle.get();
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i) {
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }

  auto reader = std::make_unique<MemoryReader>(std::move(bytes));
  if (mpg123_replace_reader_handle(mh, read_cb, seek_cb, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, reader.get()) != MPG123_OK) {
    std::string text = mpg123_strerror(mh);
    handle.reset();
    bytes = reader->release();
    return std::unexpected(DecodeError(std::move(text)));
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
      channels <= 0) {
    std::string text = mpg123_strerror(mh);
    handle.reset();
    bytes = reader->release();
    return std::unexpected(DecodeError(std::move(text)));
  }
  // Once the first frame is found, damage inside the song is searched past however long it is
  // (the default limit of 1 KiB would end the song at the first longer stretch of bad bytes).
  // Set only now, so that bytes which are no MP3 are still refused after the usual search.
  mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0.0);
  return std::make_unique<Mp3Decoder>(std::move(reader), std::move(handle),
                                      static_cast<std::uint16_t>(channels),
                                      static_cast<std::uint32_t>(rate));
}

} // namespace corvella::audio::detail
