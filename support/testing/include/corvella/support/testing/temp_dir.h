// Temporary folders for tests. `TempDir` is private to the test's user (mkdtemp) and is removed
// with everything in it when it goes; `OpenTempDir` may be entered and read by every user, for
// tests that run code under another identity, and gives every folder inside back to its owner
// before it is removed. Failing to make the folder throws, which fails the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace corvella::support::testing {

class TempDir {
public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The full path of `name` inside the folder, as text.
  [[nodiscard]] std::string file(const std::string& name) const { return path_ / name; }

  // Writes `bytes` to the relative path `name` (creating folders) and returns the full path.
  std::filesystem::path write(const std::filesystem::path& name,
                              std::span<const std::uint8_t> bytes) const;
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const;

private:
  std::filesystem::path path_;
};

class OpenTempDir : public TempDir {
public:
  OpenTempDir();
  ~OpenTempDir();
};

} // namespace corvella::support::testing
