// The JSON reader's and writer's error value and every text it can carry, produced here and
// nowhere else. The wording follows the common "invalid type: {found}, expected {what}" style.
#pragma once

#include "corvella/support/text_error.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace corvella::support::json {

class Value;

// A refused text or value; `message()` is one of the texts below.
using Error = TextError<struct JsonErrorTag>;

namespace errors {

Error syntax(std::string_view detail); // text that is not JSON
Error empty_input();
Error trailing_characters();
Error recursion_limit();
// "invalid type: {found}, expected {expected}"
Error invalid_type(const Value& found, std::string_view expected);
// "invalid value: {found}, expected {expected}" (right kind, out of range)
Error invalid_value(const Value& found, std::string_view expected);
// "invalid length {n}, expected {expected}"
Error invalid_length(std::size_t n, std::string_view expected);
Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected);
Error custom(std::string text);

// How a found value is described in the texts above: "null", "boolean `true`",
// "integer `5`", "floating point `2.0`", "string \"x\"", "sequence" or "map".
std::string describe(const Value& found);

} // namespace errors
} // namespace corvella::support::json
