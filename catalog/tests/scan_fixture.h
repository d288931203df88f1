// Test helpers for the scanner and the break-music scan: files in a temporary folder, folders
// locked against everyone but root, and the shared way to run code where permission bits hold.
#pragma once

#include "corvella/support/testing/temp_dir.h"
#include "corvella/support/testing/unprivileged.h"
#include "test_db.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace corvella::catalog::testing {

// Creates `path` (and its folders) holding `size` zero bytes.
inline void touch(const std::filesystem::path& path, std::size_t size = 0) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, '\0');
}

using support::testing::OpenTempDir;
using support::testing::run_unprivileged;

// Makes `dir` unreadable and unsearchable for everyone but root.
inline void lock_folder(const std::filesystem::path& dir) {
  std::filesystem::permissions(dir, std::filesystem::perms::none);
}

} // namespace corvella::catalog::testing
