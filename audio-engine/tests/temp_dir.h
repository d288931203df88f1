// The shared temporary folders under the audio tests' names, and bytes from text.
#pragma once

#include "corvella/support/testing/temp_dir.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvella::audio::testing {

using support::testing::OpenTempDir;
using support::testing::TempDir;

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

} // namespace corvella::audio::testing
