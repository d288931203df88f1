// Loading a karaoke song from a zip archive.
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/audio/source.h"

#include <expected>
#include <filesystem>

namespace corvella::audio {

// Visits every entry in central-directory order; the last ".mp3" entry (letter case ignored)
// gives the audio and the name (its stored name up to its last "."), the last ".cdg" entry the
// CD+G data. Fails with Playback "No MP3 found in ZIP: {}" without an MP3 entry, Zip when the
// file is not a readable archive or an entry cannot be opened, Io when an entry cannot be read.
[[nodiscard]] std::expected<KaraokeSource, AudioError>
load_zip_source(const std::filesystem::path& path);

} // namespace corvella::audio
