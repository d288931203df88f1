/*
 * Tests is_valid_utf8, which accepts only well-formed UTF-8, and utf8_lossy, which replaces each
 * maximal ill-formed subpart with one U+FFFD. For every case, the lossy output must itself be
 * valid UTF-8.
 */
#include "corvella/support/utf8.h"

#include <gtest/gtest.h>

namespace corvella::support {
namespace {

TEST(Utf8, ValidatesWellFormedSequencesOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Covers one- to four-byte sequences and the highest code point. The refused kinds are overlong
  // forms, surrogates, values above the highest code point, cut-off sequences and bytes that
  // cannot start a sequence.
  const Case cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x8E\xA4", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xC0\xAF", false},         // overlong
      {"\xE0\x80\xAF", false},     // overlong
      {"\xED\xA0\x80", false},     // surrogate
      {"\xF4\x90\x80\x80", false}, // above U+10FFFF
      {"\xC3", false},             // truncated
      {"\xFF", false},
      {"\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, LossyReplacesEachMaximalIllFormedSubpart) {
  // The replacement character in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // A valid start of a multi-byte sequence counts as one subpart and gets one replacement. A byte
  // that cannot continue any valid start is replaced on its own, so overlong, surrogate and
  // too-high sequences get one replacement per byte.
  const Case cases[] = {
      {"ok", "ok"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r}, // one truncated sequence: one replacement
      {"\xE2\x82"
       "x",
       r + "x"},
      {"\xF0\x9F\x8E", r},
      {"\xC0\xAF", r + r},         // C0 never starts a sequence
      {"\xED\xA0\x80", r + r + r}, // surrogates: each byte on its own
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\x80\x80", r + r},
      {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + r + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    // Whatever went in, the lossy result must pass validation.
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.in)));
  }
}

} // namespace
} // namespace corvella::support
