/*
 * Makes temporary folders for tests. TempDir creates a unique folder with mkdtemp, writes files
 * into it, and removes it with everything inside, ignoring errors. OpenTempDir widens the folder's
 * mode so others can enter it. Its destructor runs before TempDir's and gives every subfolder back
 * owner access, so the removal can descend into them.
 */
#include "corvella/support/testing/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvella::support::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "corvella-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern then holds the new folder's path; the folder is
  // created with owner-only access.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are caught through ec, so the destructor never throws.
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& name, std::span<const std::uint8_t> bytes) const {
  const fs::path full = path_ / name;
  // This overload throws on failure; existing files are truncated by the ofstream.
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return full;
}

fs::path TempDir::write(const fs::path& name, std::string_view text) const {
  return write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

OpenTempDir::OpenTempDir() {
  // Mode 0755: everyone may enter and list the folder, but only the owner may write to it.
  fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

OpenTempDir::~OpenTempDir() {
  // A test may have locked folders inside; removal needs to enter them.
  std::error_code ec;
  // Permissions are set before increment, so the iterator can descend into a folder a test had
  // locked. Symlinks are skipped because permissions would follow them to their targets.
  for (auto it = fs::recursive_directory_iterator(path(), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
  }
}

} // namespace corvella::support::testing
