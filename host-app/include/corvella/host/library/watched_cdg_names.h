// What the folder watcher's handler knows of the CD+G files in the folders it imports from, so
// that a folder of N new songs costs one listing, not one per song (see corvella/support/cdg_pair.h
// for the pairing rule). Each folder's CD+G names are listed the first time a song there is
// imported and kept up to date from then on by the watcher's own notifications; a part of the
// tree whose changes were missed is listed again when next needed. An MP3 file imported with no
// partner is remembered, so that a CD+G file arriving after it (a pack copied song file first)
// pairs it: the partner's arrival names the songs to import again.
//
// A plain value of the handler's; the watcher's thread alone uses it.
#pragma once

#include "corvella/support/cdg_pair.h"

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvella::host {

class WatchedCdgNames {
public:
  // The CD+G names of the folder `song` lies in: listed at the first call, kept from then on.
  // Its partner named as the song with ".CDG" for its extension (the common form of older packs)
  // is looked for on disk too, so that one written after the song but before its notification is
  // handled is known without a listing.
  [[nodiscard]] const support::CdgNames& for_song(const std::filesystem::path& song);

  // `mp3` was imported, with or without a partner.
  void imported(const std::filesystem::path& mp3, bool paired);

  // `file` was created or written: a CD+G name joins its folder's names. Returns the MP3 files
  // imported with no partner that it is a partner of, forgotten from then on.
  [[nodiscard]] std::vector<std::filesystem::path> arrived(const std::filesystem::path& file);

  // `path`, a file or a folder, went away.
  void removed(const std::filesystem::path& path);

  // Changes below `folder` went unseen: the names of it and below it are listed again when next
  // needed (the songs with no partner stay known: the listing that follows pairs those it can).
  void missed(const std::filesystem::path& folder);

private:
  // Folders by their path's text; ordered, so a part of the tree is a range.
  std::map<std::string, support::CdgNames> names_;
  // Folder -> folded stem -> the MP3 files there imported with no partner.
  std::map<std::string, std::unordered_map<std::string, std::vector<std::filesystem::path>>>
      unpaired_;
};

} // namespace corvella::host
