/*
 * Serves the page's embedded files for URIs under the asset origin: the URI is mapped to a path,
 * the asset is found in the table and decompressed. Every response, including 404 and 500, carries
 * the same content security policy built from the table's script hash.
 */
#include "corvella/host/shell/asset_response.h"

#include "corvella/host/shell/shell_config.h"

namespace corvella::host {

namespace {

std::vector<std::byte> text_body(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
  return {bytes, bytes + text.size()};
}

} // namespace

// For the origin followed by "/app.js?v=2#top" this yields "/app.js"; the bare origin, or the
// origin followed by anything but '/', yields an empty view.
std::string_view embedded_path_of(std::string_view uri) {
  if (!uri.starts_with(kAssetOrigin) || uri.size() == kAssetOrigin.size() ||
      uri[kAssetOrigin.size()] != '/') {
    return {};
  }
  std::string_view path = uri.substr(kAssetOrigin.size());
  return path.substr(0, path.find_first_of("?#"));
}

AssetResponse respond_to_asset_request(const AssetTable& table, std::string_view uri) {
  // Starts as the 404 answer, so a missing asset returns it unchanged.
  AssetResponse response{404, "text/plain", text_body("Not found"),
                         content_security_policy(table.script_csp_hash)};
  const EmbeddedAsset* asset = find_asset(table, embedded_path_of(uri));
  if (asset == nullptr) {
    return response;
  }
  auto plain = decompress_asset(*asset);
  if (!plain) {
    response.status = 500;
    // A damaged asset answers 500 with the decompression error as its text body.
    response.body = text_body(plain.error());
    return response;
  }
  response.status = 200;
  response.content_type = content_type_for(asset->path);
  response.body = std::move(*plain);
  return response;
}

} // namespace corvella::host
