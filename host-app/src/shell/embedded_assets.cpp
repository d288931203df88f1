/*
 * Works over the compiled-in asset table: it looks assets up by exact path, decompresses Brotli
 * data and checks the result against the recorded plain size, picks a MIME type from the file
 * extension, and forms a SHA-256 hash as a CSP source for an inline script.
 */
#include "corvella/host/shell/embedded_assets.h"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <glib.h>
#include <utility>

namespace corvella::host {

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
  // A linear search by exact, case-sensitive path; the first match wins.
  auto it = std::ranges::find(table.assets, path, &EmbeddedAsset::path);
  return it == table.assets.end() ? nullptr : &*it;
}

std::expected<std::vector<std::byte>, std::string> decompress_asset(const EmbeddedAsset& asset) {
  // One spare byte shows a stream that is longer than the table says.
  std::vector<std::byte> plain(asset.plain_size + 1);
  // Passed in as the buffer's capacity and set by Brotli to the number of bytes it wrote.
  std::size_t decoded_size = plain.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.brotli.size(), asset.brotli.data(), &decoded_size,
      reinterpret_cast<std::uint8_t*>(plain.data()));
  // A stream longer than plain_size plus one fails for lack of room; one that decodes to
  // plain_size plus one, or to fewer than plain_size bytes, fails the size check. Either way the
  // asset counts as damaged.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.plain_size) {
    return std::unexpected("Embedded asset " + std::string(asset.path) + " is damaged");
  }
  // Drops the spare byte, leaving exactly plain_size bytes.
  plain.resize(decoded_size);
  return plain;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  // Suffixes are matched case-sensitively, so "logo.PNG" falls through to
  // application/octet-stream.
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

std::string csp_script_hash(std::span<const std::byte> script) {
  std::array<guint8, 32> digest{};
  gsize digest_size = digest.size();
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  // GLib sets digest_size to the digest's length, 32 bytes for SHA-256.
  g_checksum_get_digest(checksum, digest.data(), &digest_size);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest.data(), digest_size);
  // Gives a CSP source expression of the form 'sha256-' followed by the 44 base64 characters of
  // the digest, all inside single quotes.
  std::string hash = "'sha256-" + std::string(base64) + "'";
  // g_base64_encode returns an allocated string, freed once it has been copied.
  g_free(base64);
  return hash;
}

} // namespace corvella::host
