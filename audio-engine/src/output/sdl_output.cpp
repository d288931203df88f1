#include "corvella/audio/output/sdl_output.h"

#include "alsa_log_hook.h"
#include "corvella/support/log.h"
#include "mixer.h"

#include <SDL.h>
#include <mutex>
#include <span>

namespace corvella::audio::output {
namespace {

constexpr detail::DeviceFormat kDeviceFormat{2, 44100};
constexpr Uint16 kCallbackFrames = 1024;

// SDL's audio subsystem is reference-counted but not safe to start and stop from several
// threads at once; every open and close goes through this lock.
std::mutex& sdl_lock() {
  static std::mutex m;
  return m;
}

void route_sdl_log(void*, int, SDL_LogPriority, const char* message) {
  support::log_debug(message);
}

void mix_callback(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<detail::Mixer*>(user);
  mixer->mix(
      std::span(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / sizeof(float)));
}

class SdlOutput final : public OutputDevice {
public:
  SdlOutput(SDL_AudioDeviceID device, std::shared_ptr<detail::Mixer> mixer)
      : device_(device), mixer_(std::move(mixer)) {}

  ~SdlOutput() override {
    std::lock_guard lock(sdl_lock());
    SDL_CloseAudioDevice(device_); // waits for a running callback; none runs afterwards
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  std::expected<std::unique_ptr<PlaybackQueue>, OutputError> create_queue() override {
    return mixer_->create_queue();
  }

private:
  SDL_AudioDeviceID device_;
  std::shared_ptr<detail::Mixer> mixer_; // the callback's user data; outlives the device
};

} // namespace

std::expected<std::unique_ptr<OutputDevice>, OutputError> open_default_output() {
  std::lock_guard lock(sdl_lock());
  // The sound libraries' own words go to the logging facade; standard error is never redirected,
  // since other threads write their lines to it meanwhile.
  detail::route_alsa_errors_to_log();
  SDL_LogSetOutputFunction(route_sdl_log, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the host owns SIGINT and SIGTERM
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return std::unexpected(OutputError(SDL_GetError()));
  }
  auto mixer = std::make_shared<detail::Mixer>(kDeviceFormat);
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kDeviceFormat.rate);
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(kDeviceFormat.channels);
  want.samples = kCallbackFrames;
  want.callback = mix_callback;
  want.userdata = mixer.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::string text = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::unexpected(OutputError(std::move(text)));
  }
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<SdlOutput>(device, std::move(mixer));
}

} // namespace corvella::audio::output
