// The stand-in page of tests/fixtures/page, packed by the build like the program's own page.
#pragma once

#include "corvella/host/shell/embedded_assets.h"

namespace corvella::host {
const AssetTable& fixture_page_assets();
}
