// NullOutput: an output device without hardware. Nothing plays by itself: a test pulls mixed
// samples by hand with `pull`, which plays the role of the mixing thread, and they are captured.
// Queue creation can be made to fail to exercise error paths. `pull` and the queue controls
// must not be called concurrently from different threads.
#pragma once

#include "corvella/audio/output/output_device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::audio::output {

namespace detail {
class Mixer;
}

class NullOutput final : public OutputDevice {
public:
  explicit NullOutput(std::uint16_t channels = 2, std::uint32_t rate = 44100);
  ~NullOutput() override;

  [[nodiscard]] std::expected<std::unique_ptr<PlaybackQueue>, OutputError> create_queue() override;

  // Mixes the next `frames` frames of every playing queue, appends them to `captured()` and
  // returns them.
  std::vector<float> pull(std::size_t frames);

  [[nodiscard]] const std::vector<float>& captured() const { return captured_; }
  [[nodiscard]] std::uint16_t channels() const;
  [[nodiscard]] std::uint32_t rate() const;

  // While set, `create_queue` fails with this text.
  void fail_queue_creation(std::optional<std::string> text) { queue_error_ = std::move(text); }

private:
  std::shared_ptr<detail::Mixer> mixer_;
  std::vector<float> captured_;
  std::optional<std::string> queue_error_;
};

} // namespace corvella::audio::output
