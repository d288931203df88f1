// Strict JSON text reading into `json::Value`.
//
// Exactly one value with optional JSON white space (blank, tab, CR, LF) around it; anything
// else after it is refused. Input must be UTF-8. Arrays and objects nest at most `max_depth`
// levels, the outermost counting as the first. Thread-safe (no shared state).
#pragma once

#include "corvella/support/json_error.h"
#include "corvella/support/json_value.h"

#include <cstddef>
#include <expected>
#include <string_view>

namespace corvella::support::json {

inline constexpr std::size_t kMaxDepth = 127;

[[nodiscard]] std::expected<Value, Error> parse(std::string_view text,
                                                std::size_t max_depth = kMaxDepth);

} // namespace corvella::support::json
