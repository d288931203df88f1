/*
 * Acts as an output device with no hardware. The caller pulls the mixer on demand, and every
 * pulled sample is also appended to captured_ for later inspection.
 */
#include "corvella/audio/output/null_output.h"

#include "mixer.h"

#include <algorithm>

namespace corvella::audio::output {

NullOutput::NullOutput(std::uint16_t channels, std::uint32_t rate)
    : mixer_(std::make_shared<detail::Mixer>(
          detail::DeviceFormat{std::max<std::uint16_t>(channels, 1), rate})) {}

NullOutput::~NullOutput() = default;

std::expected<std::unique_ptr<PlaybackQueue>, OutputError> NullOutput::create_queue() {
  // While queue_error_ is set, each queue request fails with its text.
  if (queue_error_) {
    return std::unexpected(OutputError(*queue_error_));
  }
  return mixer_->create_queue();
}

std::vector<float> NullOutput::pull(std::size_t frames) {
  // Frames times channels: 512 stereo frames are 1,024 samples.
  std::vector<float> out(frames * mixer_->format().channels);
  mixer_->mix(out);
  captured_.insert(captured_.end(), out.begin(), out.end());
  return out;
}

std::uint16_t NullOutput::channels() const {
  return mixer_->format().channels;
}
std::uint32_t NullOutput::rate() const {
  return mixer_->format().rate;
}

} // namespace corvella::audio::output
