// The web interface's files, compiled into the program Brotli-compressed.
//
// A table is generated at build time by the asset packer (tools/asset_packer.cpp) from the web
// build's output folder: one entry per file, looked up by its exact path ("/index.html",
// "/assets/index-<hash>.js"), plus the content-security-policy hash of the one script module.
// Entries are decompressed on every request; no plain copy is kept. Tables are immutable and
// may be read from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {

struct EmbeddedAsset {
  std::string_view path;                  // absolute within the page's origin, e.g. "/index.html"
  std::span<const unsigned char> brotli;  // the stored Brotli stream
  std::size_t plain_size;                 // length of the decompressed file
};

struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  // "'sha256-<Base64 of the script module's digest>'", empty when the build has no script.
  std::string_view script_csp_hash;
};

// The program's own page, generated from the web interface's build output.
const AssetTable& embedded_page_assets();

// The entry stored under exactly `path`, or nullptr.
[[nodiscard]] const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path);

// The plain bytes of `asset`; an error text when the stored stream does not decode to exactly
// `plain_size` bytes.
[[nodiscard]] std::expected<std::vector<std::byte>, std::string>
decompress_asset(const EmbeddedAsset& asset);

// The MIME type served for `path`, chosen by its extension ("application/octet-stream" when
// unknown).
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// "'sha256-" + standard Base64 of SHA-256(script) + "'": 53 characters.
[[nodiscard]] std::string csp_script_hash(std::span<const std::byte> script);

} // namespace corvella::host
