// What the page's URI scheme answers for one request, decided without any GTK type so that it
// can be tested on its own: the embedded file decompressed, or 404.
#pragma once

#include "corvella/host/shell/embedded_assets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {

struct AssetResponse {
  int status;                     // 200, 404, or 500 for a damaged entry
  std::string_view content_type;  // of the body
  std::vector<std::byte> body;
  std::string content_security_policy;  // sent with every answer
};

// Answers `uri`, which must name the page's own origin ("corvella://app/index.html"); the
// query and fragment are ignored. Any other origin, and any path not in `table`, is 404.
[[nodiscard]] AssetResponse respond_to_asset_request(const AssetTable& table,
                                                     std::string_view uri);

// The path of `uri` when it lies in the page's own origin ("/index.html"), else empty.
[[nodiscard]] std::string_view embedded_path_of(std::string_view uri);

} // namespace corvella::host
