// The song file of every request that was added with one, under the text of the request's song
// id (lower-case hyphenated UUID, fresh for each request, so keys are never reused). Filled by
// the request commands, read by the turn commands and the views, emptied entry by entry by the
// removal commands. Memory only; empty at every start. Shared by reference count, behind one
// mutex (taken alone, or after the session's).
#pragma once

#include "corvella/host/state/guarded.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace corvella::host {

struct SongFileInfo {
  std::string filepath; // as resolved when the request was added; existed at that moment
  std::string title;    // as the interface sent it
  std::string artist;   // as the interface sent it
  friend bool operator==(const SongFileInfo&, const SongFileInfo&) = default;
};

using SongFileMap = std::unordered_map<std::string, SongFileInfo>;

using SongFileMapState = Guarded<SongFileMap>;

} // namespace corvella::host
