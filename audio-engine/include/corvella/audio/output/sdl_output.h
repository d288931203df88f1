// The default audio output device through SDL2. SDL's mixing thread calls back into the mixer;
// sources are converted to the device's format (44.1 kHz stereo float; SDL converts further to
// the hardware). Opening prints nothing: SDL's and the sound system's diagnostics are kept off
// standard error and the failure comes back as SDL's error text. SDL_AUDIODRIVER selects the
// driver ("dummy" gives a paced, device-free output).
#pragma once

#include "corvella/audio/output/output_device.h"

#include <expected>
#include <memory>
#include <string>

namespace corvella::audio::output {

// Opens the default output device, or gives the error of why none could be opened.
[[nodiscard]] std::expected<std::unique_ptr<OutputDevice>, OutputError> open_default_output();

} // namespace corvella::audio::output
