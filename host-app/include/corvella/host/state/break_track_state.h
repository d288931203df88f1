// Break music between singers: the playlist (saved to the catalog after every edit), where it is
// saved, and two end-of-song settings that are only stored and answered. Behind one mutex that
// is never held together with another shared lock.
#pragma once

#include "corvella/audio/completion.h"
#include "corvella/catalog/break_track_playlist.h"
#include "corvella/host/state/db_state.h"

#include <filesystem>

namespace corvella::host {

struct BreakTrackState {
  catalog::BreakTrackPlaylist playlist;
  std::filesystem::path db_path = kCatalogFileName;
  double auto_advance_delay_secs = 10.0;
  audio::CompletionMode completion_mode = audio::CompletionMode::Silence;
};

} // namespace corvella::host
