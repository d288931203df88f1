// FFT plans saved between runs: FFTW's wisdom in a file of its own, so that only the first run
// of the program measures its plans (about half a second) and later runs load them in a few
// milliseconds. A file that is missing, not a regular file, unreadable, corrupt or for another
// FFTW, and a folder that cannot be written, only mean measuring again: nothing here fails.
//
// Threads: FFTW's planner and wisdom are process-wide and not thread-safe. REQUIRES of every
// call: the caller holds the lock that serialises all FFTW planning in the process.
#pragma once

#include <filesystem>

namespace corvella::audio::detail {

// Adds the wisdom saved in `file` to the process's. False when there was none to add. Never
// waits on what the name leads to (a FIFO, a device).
bool load_fft_wisdom(const std::filesystem::path& file);

// Writes the process's wisdom to `file` through a temporary file in the same folder that is
// renamed over it, so that no reader sees half a file. False when it cannot be written.
bool save_fft_wisdom(const std::filesystem::path& file);

} // namespace corvella::audio::detail
