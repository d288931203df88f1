#include "corvella/host/shell/shell_config.h"
#include "corvella/support/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvella::host {
namespace {

std::uint32_t big_endian_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return v;
}

// Each listed icon is in the source tree and is the kind of file its name says; a PNG's width
// and height are the ones its name gives ("@2x" doubles them).
TEST(PackagingIcons, EachListedFileIsTheImageItsNameNames) {
  const struct {
    std::string_view path;
    std::string_view magic;
    std::uint32_t png_side; // 0: not a PNG
  } cases[] = {
      {"icons/32x32.png", "\x89PNG\r\n\x1a\n", 32},
      {"icons/128x128.png", "\x89PNG\r\n\x1a\n", 128},
      {"icons/128x128@2x.png", "\x89PNG\r\n\x1a\n", 256},
      {"icons/icon.icns", "icns", 0},
      {"icons/icon.ico", std::string_view("\0\0\1\0", 4), 0},
  };
  ASSERT_EQ(std::size(cases), kPackagingIcons.size());
  for (std::size_t i = 0; i < kPackagingIcons.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(kPackagingIcons[i], c.path);
    const auto file =
        support::read_whole_file(std::filesystem::path(CORVELLA_HOST_DIR) / std::string(c.path));
    ASSERT_TRUE(file) << c.path;
    const std::string bytes(file->begin(), file->end());
    ASSERT_GE(bytes.size(), 24u) << c.path;
    EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << c.path;
    if (c.png_side != 0) {
      EXPECT_EQ(big_endian_u32(bytes, 16), c.png_side) << c.path;
      EXPECT_EQ(big_endian_u32(bytes, 20), c.png_side) << c.path;
    }
  }
}

} // namespace
} // namespace corvella::host
