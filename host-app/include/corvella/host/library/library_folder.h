// The library folder: the check that the scan and the watcher make on the folder they are given,
// and the one way the catalog's folder changes. The songs' stored paths are written for the
// folder saved in the catalog ("library_path", see app_settings.h): relative to it, or in full
// for a file outside it. So every catalogued song leads to its file at every commit, whatever
// stops the work in between: an import writes each transaction's paths for the folder saved when
// it commits (saving the scanned folder with its first rows when none is saved yet), and a change
// of folder moves the stored paths in short transactions that each leave every song leading to
// its file from the folder saved at their commit.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace corvella::host {

// The folder as the file system resolves it: absolute (against the working folder), with its
// links and ".." followed as far as it exists, normal, without a trailing separator. Library
// folders are compared and saved in this form, so that "T/link/.." names the folder the link's
// target lies in, as it does for the file system.
[[nodiscard]] std::filesystem::path resolved_folder(const std::filesystem::path& folder);

// The folder `path` names, resolved, when it is an existing folder (links followed); otherwise
// "Library path is not a directory: {}" with the path as text.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
require_directory(const std::filesystem::path& path);

// What must hold before a folder is saved, checked just before; its error is an answer's text.
using BeforeSave = std::function<std::expected<void, std::string>()>;

// Makes `folder` (resolved) the library folder on `db`. When another folder is saved (or an
// earlier move was cut short), the stored paths of every song move to `folder` (see
// path_rebase.h, `move_song_paths`): once every path is a full one `ready` is asked, then
// `folder` is saved in a transaction with the paths written meanwhile, and `on_saved` is called
// once that has committed; rows that come to name one file become one. Otherwise `ready` is
// asked, then `folder` is saved in one transaction, then `on_saved` is called. Other writers take
// turns between the transactions. The error is SQLite's text, or that of `ready` (then the folder
// is not saved); what committed before it leads to its files, and the next call finishes the
// move.
// REQUIRES: `db` is initialised and in autocommit mode.
[[nodiscard]] std::expected<void, std::string>
make_library_folder(catalog::Connection& db, const std::filesystem::path& folder,
                    const std::function<void()>& on_saved = {}, const BeforeSave& ready = {});

// What an import does when no library folder is saved: writes the paths as scanned, or makes the
// scanned folder the library folder in its first transaction (a scan's import).
enum class WhenNoneSaved { WriteAsScanned, SaveScanned };

// Where an import of the files scanned in `scanned` writes their paths (see import.h): in each
// transaction, for the folder saved then; when no folder is saved, as `when_none` says, the
// paths written as scanned.
[[nodiscard]] catalog::PathTarget paths_for_saved_folder(const std::filesystem::path& scanned,
                                                         WhenNoneSaved when_none);

} // namespace corvella::host
