/*
 * Tests the JSON Writer, which builds text from begin, end, key and write calls in document order,
 * and the free formatters format_double and format_float. The sample calls pair each begin with
 * its end and follow each key with one value. The writer supplies the commas and, in Pretty style,
 * the newlines and indentation. str reads the text so far, and take returns it.
 */
#include "corvella/support/json_writer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace corvella::support::json {
namespace {

std::string string_text(std::string_view s) {
  Writer w;
  w.write_string(s);
  return w.take();
}

TEST(Writer, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Only the quote, the backslash and control bytes below 0x20 are escaped, with short forms where
  // JSON has them. 0x7F, the slash and multi-byte text pass through, and a stray 0xFF byte is
  // replaced by the three bytes shown.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},
      {"caf\xC3\xA9 \xE2\x86\x92", "\"caf\xC3\xA9 \xE2\x86\x92\""},
      {"bad\xFFtail", "\"bad\xEF\xBF\xBDtail\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_text(c.in), c.out);
  }
}

// Covers empty containers, an object nested inside an array and each scalar writer, so both styles
// show all their separators.
void write_sample(Writer& w) {
  w.begin_object();
  w.key("name");
  w.write_string("x");
  w.key("empty_list");
  w.begin_array();
  w.end_array();
  w.key("empty_map");
  w.begin_object();
  w.end_object();
  w.key("list");
  w.begin_array();
  w.write_uint(1);
  w.begin_object();
  w.key("k");
  w.write_null();
  w.end_object();
  w.end_array();
  w.key("neg");
  w.write_int(-7);
  w.key("flag");
  w.write_bool(false);
  w.end_object();
}

TEST(Writer, CompactHasNoWhitespace) {
  Writer w(Style::Compact);
  write_sample(w);
  EXPECT_EQ(
      w.str(),
      R"({"name":"x","empty_list":[],"empty_map":{},"list":[1,{"k":null}],"neg":-7,"flag":false})");
}

TEST(Writer, PrettyIndentsTwoSpacesWithoutFinalNewline) {
  Writer w(Style::Pretty);
  write_sample(w);
  // Empty containers stay on one line as [] and {} even in Pretty style, and a space follows each
  // colon.
  EXPECT_EQ(w.str(), "{\n"
                     "  \"name\": \"x\",\n"
                     "  \"empty_list\": [],\n"
                     "  \"empty_map\": {},\n"
                     "  \"list\": [\n"
                     "    1,\n"
                     "    {\n"
                     "      \"k\": null\n"
                     "    }\n"
                     "  ],\n"
                     "  \"neg\": -7,\n"
                     "  \"flag\": false\n"
                     "}");
}

TEST(Writer, DoublesInShortestRoundTripText) {
  struct Case {
    double in;
    const char* out;
  };
  // Doubles use the shortest text that reads back the same, with a fraction or an exponent: whole
  // values get .0, and exponents start at 1e16 going up and at 1e-6 going down, with no plus sign
  // or padding.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1234.5678, "1234.5678"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.in), c.out) << c.in;
  }
  EXPECT_EQ(format_float(0.1f), "0.1");
  EXPECT_EQ(format_float(1.0f), "1.0");
  Writer w;
  w.begin_array();
  // NaN and infinity have no JSON form and are written as null.
  w.write_double(std::numeric_limits<double>::quiet_NaN());
  w.write_double(std::numeric_limits<double>::infinity());
  w.write_float(2.5f);
  w.end_array();
  EXPECT_EQ(w.str(), "[null,null,2.5]");
}

} // namespace
} // namespace corvella::support::json
