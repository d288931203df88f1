/*
 * Wraps one source so the mixer can read it in the device's channel count and rate. A matching
 * source is read straight through; any other is read a chunk at a time into an SDL audio stream
 * and drained from it. pull drains what the stream holds and calls feed whenever it runs dry. feed
 * counts the whole source frames put in. At the source's end it pads and flushes the stream, then
 * sets limit_ so output stops at the converted length.
 */
#include "format_converter.h"

#include "corvella/support/log.h"

#include <algorithm>
#include <utility>

namespace corvella::audio::output::detail {
namespace {
// Source frames read per feed; input_ holds this many frames in the source's channel count.
constexpr std::size_t kReadFrames = 1024;
}

ConvertedSource::ConvertedSource(std::unique_ptr<AudioSource> source, DeviceFormat device)
    : source_(std::move(source)), device_(device) {
  const auto channels = source_->channels();
  const auto rate = source_->sample_rate();
  if (channels == device.channels && rate == device.rate) {
    return;
  }
  // SDL takes the channel count as Uint8 and the rate as int, so values outside those ranges
  // cannot be passed; such a source is marked unsupported and pull returns nothing for it.
  if (channels == 0 || channels > 255 || rate == 0 || rate > 0x7FFFFFFF) {
    unsupported_ = true;
  } else {
    stream_ = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), static_cast<int>(rate),
                                 AUDIO_F32SYS, static_cast<Uint8>(device.channels),
                                 static_cast<int>(device.rate));
    unsupported_ = stream_ == nullptr;
  }
  if (unsupported_) {
    support::log_warn("audio output: cannot convert a source's channels or rate; skipping it");
    return;
  }
  // Only the conversion path needs this buffer; pass-through reads straight into the caller's
  // span.
  input_.resize(kReadFrames * channels);
}

ConvertedSource::~ConvertedSource() {
  if (stream_ != nullptr) {
    SDL_FreeAudioStream(stream_);
  }
}

ConvertedSource::ConvertedSource(ConvertedSource&& other) noexcept
    : source_(std::move(other.source_)), device_(other.device_),
      stream_(std::exchange(other.stream_, nullptr)), input_(std::move(other.input_)),
      consumed_frames_(other.consumed_frames_), produced_(other.produced_), limit_(other.limit_),
      unsupported_(other.unsupported_), flushed_(other.flushed_) {}

ConvertedSource& ConvertedSource::operator=(ConvertedSource&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) {
      SDL_FreeAudioStream(stream_);
    }
    source_ = std::move(other.source_);
    // Nulling the other's stream keeps its destructor from freeing the stream this object now
    // owns.
    stream_ = std::exchange(other.stream_, nullptr);
    input_ = std::move(other.input_);
    device_ = other.device_;
    consumed_frames_ = other.consumed_frames_;
    produced_ = other.produced_;
    limit_ = other.limit_;
    unsupported_ = other.unsupported_;
    flushed_ = other.flushed_;
  }
  return *this;
}

std::size_t ConvertedSource::pull(std::span<float> out) {
  if (unsupported_) {
    return 0;
  }
  if (stream_ == nullptr) {
    return source_->read(out);
  }
  std::size_t written = 0;
  while (written < out.size()) {
    const int available = SDL_AudioStreamAvailable(stream_);
    // Until the end is known, limit_ is the size_t maximum, so only what the stream has available
    // limits the drain.
    if (available > 0 && produced_ < limit_) {
      const std::size_t want = std::min({static_cast<std::size_t>(available) / sizeof(float),
                                         out.size() - written, limit_ - produced_});
      const int got =
          SDL_AudioStreamGet(stream_, out.data() + written, static_cast<int>(want * sizeof(float)));
      // A failed or empty get ends this pull early with what was already written.
      if (got <= 0) {
        break;
      }
      written += static_cast<std::size_t>(got) / sizeof(float);
      produced_ += static_cast<std::size_t>(got) / sizeof(float);
      continue;
    }
    // After the flush nothing more can come, so the short result tells the caller the source has
    // ended.
    if (flushed_) {
      break;
    }
    feed();
  }
  return written;
}

void ConvertedSource::feed() {
  const std::size_t channels = source_->channels();
  std::size_t n = source_->read(input_);
  // A short read marks the end; it is tested before trimming to whole frames, so a trailing
  // partial frame is dropped.
  const bool ended = n < input_.size();
  n -= n % channels; // whole frames only
  consumed_frames_ += n / channels;
  if (n > 0 &&
      SDL_AudioStreamPut(stream_, input_.data(), static_cast<int>(n * sizeof(float))) != 0) {
    // If SDL rejects the data, output stops at what has already been handed out.
    flushed_ = true;
    limit_ = produced_;
    return;
  }
  if (!ended) {
    return;
  }
  // SDL's resampler keeps back the tail of the stream even when flushed; push silence after
  // the end to drive it out, and stop at the converted length of the real samples.
  std::fill(input_.begin(), input_.end(), 0.0f);
  (void)SDL_AudioStreamPut(stream_, input_.data(), static_cast<int>(input_.size() * sizeof(float)));
  SDL_AudioStreamFlush(stream_);
  flushed_ = true;
  // Rounded to the nearest frame: 44,100 frames consumed at 22,050 Hz into a 44,100 Hz device give
  // (44100 × 44100 + 11025) / 22050 = 88,200 frames, so limit_ is 176,400 samples in stereo.
  const auto frames_out = static_cast<std::size_t>(
      (static_cast<std::uint64_t>(consumed_frames_) * device_.rate + source_->sample_rate() / 2) /
      source_->sample_rate());
  limit_ = frames_out * device_.channels;
}

} // namespace corvella::audio::output::detail
