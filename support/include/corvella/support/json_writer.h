// The one JSON writer of the project.
//
// Compact: no white space between tokens. Pretty: every key and every array element on its own
// line, two spaces per level, ": " after a key, "{}" and "[]" for empty containers, no final
// newline. Strings: quotation mark and backslash escaped, \b \t \n \f \r short escapes, other
// control characters as \u00xx (lower-case hex), the solidus and non-ASCII written raw, and
// invalid UTF-8 replaced by U+FFFD. Doubles and floats in their shortest round-trip text, with
// ".0" on whole numbers; NaN and infinities are written as null.
//
// REQUIRES: calls form one well-nested value (keys only directly inside objects).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::support::json {

enum class Style { Compact, Pretty };

class Writer {
public:
  explicit Writer(Style style = Style::Compact) : style_(style) {}

  void write_null();
  void write_bool(bool b);
  void write_int(std::int64_t v);
  void write_uint(std::uint64_t v);
  void write_double(double v);
  void write_float(float v);
  void write_string(std::string_view s);

  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();

  [[nodiscard]] const std::string& str() const { return out_; }
  [[nodiscard]] std::string take() { return std::move(out_); }

private:
  struct Level {
    bool is_object;
    bool empty = true;
  };
  void before_value();
  void next_item(); // comma and line break before an element or key
  void close(char bracket);
  void newline_indent();
  void write_escaped(std::string_view s);

  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Shortest round-trip text of a finite number as the writer puts it ("1.0", "0.1", "1e21").
std::string format_double(double v);
std::string format_float(float v);

} // namespace corvella::support::json
