/*
 * Checks the packed page tables against the folders they were built from. Each regular file must
 * be found under its relative path with a leading slash and decompress to its exact bytes. The
 * table's script hash must match its one script module. Lookup, damaged streams, hashing and
 * content types are pinned on the fixture table.
 */
#include "corvella/host/shell/embedded_assets.h"

#include "fixture_assets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace corvella::host {
namespace {

namespace fs = std::filesystem;

std::vector<std::byte> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Read in binary mode, so no newline translation alters the bytes being compared.
  std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto* begin = reinterpret_cast<const std::byte*>(chars.data());
  return {begin, begin + chars.size()};
}

struct PackedFolder {
  const char* name;
  const AssetTable& (*table)();
  const char* folder;
};

class PackedFolderTest : public testing::TestWithParam<PackedFolder> {};

TEST_P(PackedFolderTest, EveryFileIsServedByteForByteUnderItsPath) {
  const AssetTable& table = GetParam().table();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(GetParam().folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    ++files;
    std::string path = "/";
    // For example, folder/assets/x.css becomes "/assets/x.css", which is the key find_asset is
    // asked for.
    path += entry.path().lexically_relative(GetParam().folder).string();
    const EmbeddedAsset* asset = find_asset(table, path);
    ASSERT_NE(asset, nullptr) << path;
    auto plain = decompress_asset(*asset);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(*plain, file_bytes(entry.path())) << path;
    // The compressed stream may exceed the plain size by fewer than 16 bytes, so a tiny file
    // passes while one stored much larger than its source fails.
    EXPECT_LT(asset->brotli.size(), asset->plain_size + 16) << path;
  }
  // Every file was found, so equal counts mean the table holds no entries beyond the folder's
  // files.
  EXPECT_EQ(table.assets.size(), files);
  EXPECT_NE(find_asset(table, "/index.html"), nullptr);
}

TEST_P(PackedFolderTest, CarriesTheHashOfItsOneScriptModule) {
  const AssetTable& table = GetParam().table();
  const EmbeddedAsset* script = nullptr;
  for (const auto& asset : table.assets) {
    if (asset.path.ends_with(".js")) {
      // A second .js path fails the test, so the one hash covers the only script.
      ASSERT_EQ(script, nullptr) << "two script modules";
      script = &asset;
    }
  }
  ASSERT_NE(script, nullptr);
  auto plain = decompress_asset(*script);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(table.script_csp_hash, csp_script_hash(*plain));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PackedFolderTest,
    testing::Values(PackedFolder{"fixture", &fixture_page_assets, CORVELLA_FIXTURE_PAGE_DIR},
                    PackedFolder{"program", &embedded_page_assets, CORVELLA_PAGE_DIR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddedAssets, LookupIsByExactPath) {
  const AssetTable& table = fixture_page_assets();
  // These are near misses of a real path: no leading slash, another case, a trailing slash or
  // space, empty, the root, and a folder name. None may match.
  for (const char* path : {"index.html", "/Index.html", "/index.html/", "/index.html ", "", "/",
                           "/assets", "/assets/"}) {
    EXPECT_EQ(find_asset(table, path), nullptr) << '"' << path << '"';
  }
}

TEST(EmbeddedAssets, DamagedStreamIsAnErrorNotAShortFile) {
  const AssetTable& table = fixture_page_assets();
  const EmbeddedAsset& good = *find_asset(table, "/index.html");
  // There are three damaged forms: half of a good stream, a good stream that claims one byte fewer
  // than it yields, and four junk bytes that claim ten. Each must give the same error naming the
  // path, never a shorter result.
  const EmbeddedAsset truncated{good.path, good.brotli.first(good.brotli.size() / 2),
                                good.plain_size};
  const EmbeddedAsset wrong_size{good.path, good.brotli, good.plain_size - 1};
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  const EmbeddedAsset garbage{good.path, junk, 10};
  for (const EmbeddedAsset& asset : {truncated, wrong_size, garbage}) {
    auto plain = decompress_asset(asset);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), "Embedded asset /index.html is damaged");
  }
}

TEST(EmbeddedAssets, ScriptHashIsWrappedBase64OfSha256) {
  const std::string abc = "abc";
  const std::string hash = csp_script_hash(std::as_bytes(std::span(abc)));
  EXPECT_EQ(hash, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // The length is 53: "'sha256-" is 8, the closing quote is 1, and the 44 base64 characters of a
  // 32-byte digest make up the rest.
  EXPECT_EQ(hash.size(), 53u);
  // An empty input still yields a full wrapped hash.
  EXPECT_EQ(csp_script_hash({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-C0UcCl1t.js", "text/javascript"},
      {"/assets/index-DTfnEhTI.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/a.png", "image/png"},
      {"/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/noextension", "application/octet-stream"},
      {"/archive.js.map.gz", "application/octet-stream"},
  };
  // By these expectations only the last extension decides the type, so "/archive.js.map.gz" gets
  // application/octet-stream, like a name with no extension.
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path), type) << path;
  }
}

} // namespace
} // namespace corvella::host
