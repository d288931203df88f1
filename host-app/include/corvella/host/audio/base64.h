// Standard Base64 (alphabet A-Z, a-z, 0-9, "+", "/"), padded with "=", without line breaks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes of padded standard Base64 text; nothing for any other text.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

} // namespace corvella::host
