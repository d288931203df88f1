/*
 * Builds the error values of the JSON layer. describe renders a found value briefly: its kind,
 * plus the value itself for booleans, numbers and strings. The other functions put that, or a
 * given detail, into a fixed sentence wrapped in an Error.
 */
#include "corvella/support/json_error.h"

#include "corvella/support/json_value.h"
#include "corvella/support/json_writer.h"

#include <charconv>
#include <fmt/format.h>

namespace corvella::support::json::errors {

std::string describe(const Value& found) {
  switch (found.kind()) {
  case Value::Kind::Null:
    return "null";
  case Value::Kind::Bool:
    return fmt::format("boolean `{}`", found.boolean());
  case Value::Kind::Number: {
    const std::string& text = found.number_text();
    // Integer text is shown as written, so large integers keep all their digits.
    if (found.is_integer_text()) {
      return fmt::format("integer `{}`", text);
    }
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // Text that from_chars cannot turn into a double, such as a number out of range, is shown as
    // it came.
    if (r.ec != std::errc{}) {
      return fmt::format("floating point `{}`", text);
    }
    // Otherwise the number is reprinted in the writer's shortest form, e.g. "1E2" is shown as
    // "100.0".
    return fmt::format("floating point `{}`", format_double(d));
  }
  case Value::Kind::String: {
    // The string is quoted and escaped by the JSON writer, so control bytes and invalid UTF-8
    // inside it show up readably.
    Writer w;
    w.write_string(found.string());
    return "string " + w.take();
  }
  case Value::Kind::Array:
    return "sequence";
  case Value::Kind::Object:
    return "map";
  }
  // Reached only when the kind holds a value outside the listed enumerators.
  return "value";
}

Error syntax(std::string_view detail) {
  return Error(fmt::format("syntax error: {}", detail));
}
Error empty_input() {
  return Error("EOF while parsing a value");
}
Error trailing_characters() {
  return Error("trailing characters");
}
Error recursion_limit() {
  return Error("recursion limit exceeded");
}

Error invalid_type(const Value& found, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

Error invalid_value(const Value& found, std::string_view expected) {
  return Error(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

Error invalid_length(std::size_t n, std::string_view expected) {
  return Error(fmt::format("invalid length {}, expected {}", n, expected));
}

Error missing_field(std::string_view name) {
  return Error(fmt::format("missing field `{}`", name));
}

Error duplicate_field(std::string_view name) {
  return Error(fmt::format("duplicate field `{}`", name));
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string list;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Example: {"a", "b"} gives "`a`, `b`".
    list += fmt::format("{}`{}`", i == 0 ? "" : ", ", expected[i]);
  }
  return Error(fmt::format("unknown variant `{}`, expected one of {}", name, list));
}

Error custom(std::string text) {
  return Error(std::move(text));
}

} // namespace corvella::support::json::errors
