#include "corvella/catalog/path_rebase.h"

#include "corvella/catalog/scanner.h"
#include "corvella/support/utf8.h"

#include <optional>
#include <string_view>
#include <system_error>

namespace corvella::catalog {

namespace fs = std::filesystem;

namespace {

// Whether `text` is made of plain components: none empty (besides a leading "/"), "." or "..".
// Joined to a normal folder it gives a normal path, and its last component is its file name.
bool plain(std::string_view text) {
  std::size_t start = text.starts_with('/') ? 1 : 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view part = text.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}

// `name` in the normal folder `folder`.
std::string joined(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (!folder.ends_with('/')) {
    path += '/';
  }
  path += name;
  return path;
}

// What `make_relative(root, path)` gives for a plain `path` under or beside the plain `root`,
// by their bytes: the rest of the path below the root, or the whole path; nothing when either is
// not plain, or the answer holds a backslash (which `make_relative` turns into "/") or text that
// is not UTF-8.
std::optional<std::string> plain_remainder(std::string_view root, std::string_view path) {
  if (!plain(root) || !plain(path) || !root.starts_with('/') || !path.starts_with('/')) {
    return std::nullopt;
  }
  std::string_view rest = path;
  if (path == root) {
    rest = {};
  } else if (path.starts_with(root) && path[root.size()] == '/') {
    rest = path.substr(root.size() + 1);
  }
  if (rest.find('\\') != std::string_view::npos || !support::is_valid_utf8(rest)) {
    return std::nullopt;
  }
  return std::string(rest);
}

} // namespace

fs::path resolved_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) {
    absolute = folder;
  }
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) {
    resolved = absolute.lexically_normal();
  }
  return resolved.has_filename() || !resolved.has_parent_path() || resolved == resolved.root_path()
             ? resolved
             : resolved.parent_path();
}

PathRebase::PathRebase(const fs::path& from, const fs::path& to)
    : from_(resolved_folder(from)), to_(resolved_folder(to)) {}

std::string PathRebase::file(std::string_view stored) {
  if (stored.empty()) {
    return from_.native();
  }
  if (!plain(stored)) {
    const fs::path path{std::string(stored)};
    if (!path.is_absolute()) {
      return (from_ / path).lexically_normal().native();
    }
    return (resolved(path.parent_path().native()) / path.filename()).native();
  }
  if (stored.front() != '/') {
    return joined(from_.native(), stored);
  }
  const std::size_t slash = stored.rfind('/');
  return joined(resolved(slash == 0 ? "/" : stored.substr(0, slash)).native(),
                stored.substr(slash + 1));
}

const fs::path& PathRebase::resolved(std::string_view folder) {
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    found = folders_.emplace(std::string(folder), resolved_folder(fs::path(folder))).first;
  }
  return found->second;
}

std::string PathRebase::operator()(std::string_view stored) {
  const std::string file_path = file(stored);
  if (auto rest = plain_remainder(to_.native(), file_path)) {
    return *rest;
  }
  return make_relative(to_, file_path);
}

std::string PathRebase::full(std::string_view stored) {
  return support::utf8_lossy(file(stored));
}

void PathRebase::rebase(SongEntry& entry) {
  entry.filepath = (*this)(entry.filepath);
  if (entry.cdg_path) {
    entry.cdg_path = (*this)(*entry.cdg_path);
  }
}

} // namespace corvella::catalog
