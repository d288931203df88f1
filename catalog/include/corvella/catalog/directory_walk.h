// Depth-first walk of a folder tree that goes on past what it cannot read.
//
// The walk yields the start path first, then each directory before its contents, the entries of
// every directory in the order the operating system lists them. Symbolic links are yielded as
// links and never followed, except the start path itself, which is followed when it is one.
// A start path that does not exist, a directory that cannot be opened or listed, and an entry
// that vanishes while it is looked at are skipped; the walk goes on with the next entry (a
// recursive_directory_iterator stops the whole walk at the first unreadable folder instead).
// Runs on the caller's thread; the visitor is called on that thread.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>

namespace corvella::catalog {

// An entry's own type: a symbolic link is a link whatever it points to.
enum class EntryKind { Directory, RegularFile, Symlink, Other };

struct WalkEntry {
  std::filesystem::path path; // the start path, then "/"-joined names below it
  EntryKind kind;
};

using WalkVisitor = std::function<void(const WalkEntry&)>;

// Walks `start` and calls `visit` for every entry it can read, in walk order. Once `stop` is
// asked for the walk ends at the next entry.
void walk_directory(const std::filesystem::path& start, const WalkVisitor& visit,
                    const std::stop_token& stop = {});

} // namespace corvella::catalog
