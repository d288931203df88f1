// Serves the embedded page to WebKit over the custom URI scheme "corvella".
#pragma once

#include "corvella/host/shell/embedded_assets.h"

#include <webkit2/webkit2.h>

namespace corvella::host {

// Registers the scheme on `context` (once per context) as a secure origin and answers each
// request with `respond_to_asset_request`, decompressing per request.
// REQUIRES: `assets` outlives `context`; main thread.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

} // namespace corvella::host
