// Keeps the process's standard error pointed at /dev/null for the lifetime of the object, so
// that sound-system libraries loaded by SDL (ALSA, PulseAudio) cannot print diagnostics while a
// device is opened or closed. Process-wide: callers serialise through one lock.
#pragma once

namespace corvella::audio::output::detail {

class StderrSilencer {
public:
  StderrSilencer();
  ~StderrSilencer();
  StderrSilencer(const StderrSilencer&) = delete;
  StderrSilencer& operator=(const StderrSilencer&) = delete;

private:
  int saved_ = -1;
};

} // namespace corvella::audio::output::detail
