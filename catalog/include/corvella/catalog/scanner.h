// The library scanner: turns the song files of a library folder into `SongEntry` records for the
// bulk import.
//
// Catalogued files, by their extension in any letter case: "mp3" and "zip" (format "mp3g"),
// "mp4", "mkv" and "avi". An MP3 file is paired with its CD+G file (see
// corvella/support/cdg_pair.h). Code, disc, track, artist and title come from the file name (see
// song_name.h); paths are written relative to the library folder with "/" separators. The scanner
// reads directory listings and metadata only: no file contents, no archives, no database.
//
// Threads: every function runs on the caller's thread; `scan_library` describes the files it
// found on worker threads that it starts and joins before it returns.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/song.h"
#include "corvella/support/cdg_pair.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::catalog {

// The catalogued format of a lower-case extension, or nothing when such files are not catalogued.
[[nodiscard]] std::optional<std::string_view> song_format(std::string_view extension);

// Walks `library` (see directory_walk.h: unreadable parts are skipped) and describes every
// catalogued regular file, in walk order; symbolic links below the folder are left out. Never
// fails: a missing folder gives an empty list, a file that cannot be described is dropped.
// `threads` is the number of describing workers; 0 means one per core.
[[nodiscard]] std::expected<std::vector<SongEntry>, CatalogError>
scan_library(const std::filesystem::path& library, std::size_t threads = 0);

// As `scan_library`, over the part of the library below `folder` (the folder itself when it is
// `library`): walks `folder` and writes the paths relative to `library`. Once `stop` is asked
// for, the walk and the describing end early: what was found so far is answered.
[[nodiscard]] std::expected<std::vector<SongEntry>, CatalogError>
scan_library_part(const std::filesystem::path& library, const std::filesystem::path& folder,
                  std::size_t threads = 0, const std::stop_token& stop = {});

// Describes one file (a link is followed) with paths relative to `library`; nothing when the file
// is not a catalogued regular file or cannot be read. A file outside the folder keeps its whole
// path, with "/" separators.
[[nodiscard]] std::optional<SongEntry>
scan_single_file_in_root(const std::filesystem::path& library, const std::filesystem::path& file);

// As `scan_single_file_in_root`, with the CD+G names of the file's folder already known (see
// corvella/support/cdg_pair.h), so the folder is not listed.
[[nodiscard]] std::optional<SongEntry>
scan_single_file_in_root(const std::filesystem::path& library, const std::filesystem::path& file,
                         const support::CdgNames& folder_cdg_names);

// As `scan_single_file_in_root` without a library folder: `filepath` and `cdg_path` are the
// paths as given.
[[nodiscard]] std::optional<SongEntry> scan_single_file(const std::filesystem::path& file);

// Describes the file at `path` in `format`, paired with `cdg` when given. With a `root`, paths
// are made relative to it. Fails with an Io error when the file's size cannot be read.
[[nodiscard]] std::expected<SongEntry, CatalogError>
build_entry(const std::filesystem::path& path, const std::optional<std::filesystem::path>& root,
            std::string_view format, const std::optional<std::filesystem::path>& cdg);

// `path` relative to `root` when it lies below it (compared component by component), otherwise
// the whole path; as text with every backslash turned into "/". `root` itself gives "".
[[nodiscard]] std::string make_relative(const std::filesystem::path& root,
                                        const std::filesystem::path& path);

} // namespace corvella::catalog
