#include "corvella/catalog/directory_walk.h"

#include <optional>
#include <system_error>
#include <vector>

namespace corvella::catalog {
namespace fs = std::filesystem;
namespace {

EntryKind kind_of(fs::file_type type) {
  switch (type) {
  case fs::file_type::directory:
    return EntryKind::Directory;
  case fs::file_type::regular:
    return EntryKind::RegularFile;
  case fs::file_type::symlink:
    return EntryKind::Symlink;
  default:
    return EntryKind::Other;
  }
}

// The entry's own type, from the listing's cached type where the system gave one.
std::optional<EntryKind> own_kind(const fs::directory_entry& entry) {
  std::error_code ec;
  if (entry.is_symlink(ec)) {
    return EntryKind::Symlink;
  }
  if (ec) {
    return std::nullopt;
  }
  // Not a link, so the (cached) followed type is the entry's own.
  if (entry.is_directory(ec)) {
    return EntryKind::Directory;
  }
  if (ec) {
    return std::nullopt;
  }
  return entry.is_regular_file(ec) ? EntryKind::RegularFile : EntryKind::Other;
}

// Opens a listing; an unreadable directory gives no listing.
std::optional<fs::directory_iterator> open_listing(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    return std::nullopt;
  }
  return it;
}

} // namespace

void walk_directory(const fs::path& start, const WalkVisitor& visit, const std::stop_token& stop) {
  std::error_code ec;
  const fs::file_status status = fs::status(start, ec); // the start path is followed
  if (ec) {
    return;
  }
  const EntryKind start_kind = kind_of(status.type());
  visit(WalkEntry{start, start_kind});
  if (start_kind != EntryKind::Directory) {
    return;
  }
  std::vector<fs::directory_iterator> open;
  if (auto listing = open_listing(start)) {
    open.push_back(std::move(*listing));
  }
  while (!open.empty() && !stop.stop_requested()) {
    fs::directory_iterator& it = open.back();
    if (it == fs::directory_iterator()) {
      open.pop_back();
      continue;
    }
    const fs::directory_entry& entry = *it;
    std::optional<fs::directory_iterator> child;
    if (const std::optional<EntryKind> kind = own_kind(entry)) { // else vanished while we looked
      visit(WalkEntry{entry.path(), *kind});
      if (*kind == EntryKind::Directory) {
        child = open_listing(entry.path());
      }
    }
    it.increment(ec);
    if (ec) {
      it = fs::directory_iterator(); // a listing that fails part-way ends there
    }
    if (child) {
      open.push_back(std::move(*child)); // `it` is not used past this point
    }
  }
}

} // namespace corvella::catalog
