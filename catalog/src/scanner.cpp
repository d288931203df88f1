#include "corvella/catalog/scanner.h"

#include "corvella/catalog/directory_walk.h"
#include "corvella/catalog/song_name.h"
#include "corvella/support/cdg_pair.h"
#include "corvella/support/file_name.h"
#include "corvella/support/utf8.h"
#include "parallel_map.h"
#include "path_text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace corvella::catalog {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFormats = {{
    {"mp3", "mp3g"},
    {"zip", "mp3g"},
    {"mp4", "mp4"},
    {"mkv", "mkv"},
    {"avi", "avi"},
}};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// The CD+G names of each folder, as a walk saw them; read-only once the walk is done.
using FolderCdgNames =
    std::unordered_map<std::string, support::CdgNames, TextHash, std::equal_to<>>;

// True when `path` has no empty component (besides a leading "/") and no "." component, so that
// its components are exactly its "/"-separated parts.
bool is_plain(std::string_view path) {
  if (path.empty()) {
    return false;
  }
  std::size_t start = path.front() == '/' ? 1 : 0;
  if (start == path.size()) {
    return true; // "/"
  }
  while (true) {
    const auto slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == ".") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}

// `make_relative` on plain paths, by their bytes; nothing when either path is not plain.
std::optional<std::string_view> plain_remainder(std::string_view root, std::string_view path) {
  if (!is_plain(root) || !is_plain(path)) {
    return std::nullopt;
  }
  if (path == root) {
    return std::string_view{};
  }
  const std::size_t cut = root == "/" ? 1 : root.size() + 1;
  if (root == "/"
          ? path.starts_with('/')
          : (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/')) {
    return path.substr(cut);
  }
  return path; // not below the root: the whole path
}

// The path's components, without the empty ones of repeated or trailing separators and without
// "." past the first.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const fs::path& c : p) {
    if (c.empty() || (c == "." && !out.empty())) {
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The stem of a file name: up to its last ".", or the whole name (".mp3" gives "", unlike
// `support::stem_of`, for names given to `build_entry` directly).
std::string_view before_last_dot(std::string_view filename) {
  const auto dot = filename.rfind('.');
  return dot == std::string_view::npos ? filename : filename.substr(0, dot);
}

std::string written_path(const std::optional<fs::path>& root, const fs::path& path) {
  return root ? make_relative(*root, path) : detail::path_text(path);
}

// The per-file step: the format by extension, the CD+G partner of an MP3 file, then the entry.
// `cdg_names` are the walk's names of the file's folder, when a walk found the file.
std::optional<SongEntry> describe(const fs::path& path, const std::optional<fs::path>& root,
                                  const support::CdgNames* cdg_names) {
  const std::string extension = detail::lower_extension(path);
  const auto format = song_format(extension);
  if (!format) {
    return std::nullopt;
  }
  std::optional<fs::path> cdg;
  if (extension == "mp3") {
    cdg = cdg_names ? support::find_cdg_pair(path, *cdg_names) : support::find_cdg_pair(path);
  }
  auto entry = build_entry(path, root, *format, cdg);
  if (!entry) {
    return std::nullopt; // the file's size could not be read: the file is dropped
  }
  return std::move(*entry);
}

// `cdg_names`: those of the file's folder when the caller knows them; otherwise it is listed.
std::optional<SongEntry> describe_one(const fs::path& file, const std::optional<fs::path>& root,
                                      const support::CdgNames* cdg_names = nullptr) {
  if (!song_format(detail::lower_extension(file))) {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) {
    return std::nullopt;
  }
  return describe(file, root, cdg_names);
}

} // namespace

std::optional<std::string_view> song_format(std::string_view extension) {
  for (const auto& [ext, format] : kFormats) {
    if (ext == extension) {
      return format;
    }
  }
  return std::nullopt;
}

std::expected<std::vector<SongEntry>, CatalogError> scan_library(const fs::path& library,
                                                                 std::size_t threads) {
  return scan_library_part(library, library, threads);
}

std::expected<std::vector<SongEntry>, CatalogError> scan_library_part(const fs::path& library,
                                                                      const fs::path& folder,
                                                                      std::size_t threads,
                                                                      const std::stop_token& stop) {
  std::vector<fs::path> files;
  FolderCdgNames cdg_names;
  const auto collect = [&](const WalkEntry& entry) {
    const std::string extension = detail::lower_extension(entry.path);
    if (extension == "cdg") {
      const std::string_view native = entry.path.native();
      cdg_names[std::string(support::folder_of(native))].add(support::file_name_of(native));
    }
    if (entry.kind == EntryKind::RegularFile && song_format(extension)) {
      files.push_back(entry.path);
    }
  };
  walk_directory(folder, collect, stop);
  static const support::CdgNames kNoNames;
  const std::optional<fs::path> root = library;
  auto described = detail::parallel_map<std::optional<SongEntry>>(
      std::span<const fs::path>(files), threads,
      [&](const fs::path& file) -> std::optional<SongEntry> {
        if (stop.stop_requested()) {
          return std::nullopt;
        }
        const auto names = cdg_names.find(support::folder_of(file.native()));
        return describe(file, root, names == cdg_names.end() ? &kNoNames : &names->second);
      });
  std::vector<SongEntry> entries;
  entries.reserve(described.size());
  for (auto& entry : described) {
    if (entry) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::optional<SongEntry> scan_single_file_in_root(const fs::path& library, const fs::path& file) {
  return describe_one(file, library);
}

std::optional<SongEntry> scan_single_file_in_root(const fs::path& library, const fs::path& file,
                                                  const support::CdgNames& folder_cdg_names) {
  return describe_one(file, library, &folder_cdg_names);
}

std::optional<SongEntry> scan_single_file(const fs::path& file) {
  return describe_one(file, std::nullopt);
}

std::expected<SongEntry, CatalogError> build_entry(const fs::path& path,
                                                   const std::optional<fs::path>& root,
                                                   std::string_view format,
                                                   const std::optional<fs::path>& cdg) {
  SongEntry entry;
  entry.filename = detail::file_name_text(path);
  SongNameParts parts = parse_song_name(before_last_dot(entry.filename));
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    return std::unexpected(CatalogError::io(ec.message()));
  }
  entry.artist = std::move(parts.artist);
  entry.title = std::move(parts.title);
  entry.manufacturer_code = std::move(parts.manufacturer_code);
  entry.disk_number = std::move(parts.disk_number);
  entry.track_number = std::move(parts.track_number);
  entry.file_size = static_cast<std::int64_t>(size);
  entry.filepath = written_path(root, path);
  if (cdg) {
    entry.cdg_path = written_path(root, *cdg);
  }
  entry.format = std::string(format);
  return entry;
}

std::string make_relative(const fs::path& root, const fs::path& path) {
  if (const auto rest = plain_remainder(root.native(), path.native())) {
    return slashes(support::utf8_lossy(*rest));
  }
  const std::vector<fs::path> base = components(root);
  const std::vector<fs::path> full = components(path);
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) {
    return slashes(detail::path_text(path));
  }
  fs::path rest;
  for (std::size_t i = base.size(); i < full.size(); ++i) {
    rest /= full[i];
  }
  return slashes(detail::path_text(rest));
}

} // namespace corvella::catalog
