// Stored song paths moved from one library folder to another. A song's `filepath` (and its
// `cdg_path`) is written relative to the library folder, or as the full path when the file lies
// outside it (see scanner.h, `make_relative`). When another folder becomes the library folder,
// every stored path is rewritten so that it leads to the same file from the new folder: relative
// to it when the file lies under it, the full path otherwise. A path that was relative to the old
// folder is taken as lying under it; a full path stays as it is until it falls under the folder.
//
// Files are compared as the file system resolves them: the folders, and the folder of each full
// path, with their links followed (as far as they exist), so that a file reached through a link
// to a folder and through the folder itself is one file. The names below the folder are taken as
// they are: the scanner does not follow the links it meets below a folder.
//
// Path work only (the rewrite of the catalog's rows is folder_change.h's); the caller's thread.
#pragma once

#include "corvella/catalog/song.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvella::catalog {

// The folder as the file system resolves it: absolute (against the working folder), with its
// links and ".." followed as far as it exists, normal, without a trailing separator. Library
// folders are compared and saved in this form, so that "T/link/.." names the folder the link's
// target lies in, as it does for the file system.
[[nodiscard]] std::filesystem::path resolved_folder(const std::filesystem::path& folder);

// Paths written for the folder `from` written for the folder `to`. Keeps the resolved folders of
// the full paths it met, so that a whole catalog costs a look-up per folder, not per file.
class PathRebase {
public:
  // REQUIRES: `from` and `to` are absolute.
  PathRebase(const std::filesystem::path& from, const std::filesystem::path& to);

  // `stored`, written for `from`, written for `to`.
  [[nodiscard]] std::string operator()(std::string_view stored);
  // The file `stored` (written for `from`) names, as a resolved full path.
  [[nodiscard]] std::string full(std::string_view stored);
  // The entry's `filepath` and `cdg_path`, written for `from`, rewritten for `to`.
  void rebase(SongEntry& entry);

private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  // The file `stored` names, as a full path's text (its folder resolved).
  std::string file(std::string_view stored);
  // The folder of full paths `folder`, resolved.
  const std::filesystem::path& resolved(std::string_view folder);

  std::filesystem::path from_; // resolved
  std::filesystem::path to_;   // resolved
  std::unordered_map<std::string, std::filesystem::path, TextHash, std::equal_to<>> folders_;
};

} // namespace corvella::catalog
