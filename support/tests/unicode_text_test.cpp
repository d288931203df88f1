#include "corvella/support/unicode_text.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace corvella::support {
namespace {

TEST(UnicodeText, LowerAndUpperCaseUseTheFullMappings) {
  struct Case {
    std::string_view text, lower, upper;
  };
  const Case cases[] = {
      {"Mixed ASCII 42", "mixed ascii 42", "MIXED ASCII 42"},
      {"Straße", "straße", "STRASSE"},
      {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},                     // final sigma at the end of the word
      {"İstanbul", "i\xcc\x87stanbul", "İSTANBUL"}, // root locale, not Turkish
      {"", "", ""},
      {"A\xffZ", "a\xef\xbf\xbdz", "A\xef\xbf\xbdZ"}, // ill-formed parts become U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_case(c.text), c.lower) << c.text;
    EXPECT_EQ(upper_case(c.text), c.upper) << c.text;
  }
}

// Each case is also checked through the folded keys, which must agree with the comparison.
TEST(UnicodeText, EqualityIgnoringCaseFoldsFullyAndFallsBackToAscii) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] =
      {
          {"Song.CDG", "song.cdg", true},
          {"Straße", "STRASSE", true},
          {"Ärger", "ÄRGER", true},
          {"Song", "Song2", false},
          {"Bad\xff", "bad\xff", true},  // not UTF-8: ASCII letters only
          {"Bad\xff", "bad\xfe", false}, // and other bytes as they are
          {"Ä\xff", "ä\xff", false},
          {"\u212A.cdg", "k.CDG", true},     // the Kelvin sign folds to an ASCII letter
          {"bad\xff", "bad\xc3\xbf", false}, // ill-formed text never equals well-formed text
      };
  for (const Case& c : cases) {
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(case_folded(c.a) == case_folded(c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("  Artist\t"), "Artist");
  const std::string em_space = "\xe2\x80\x83"; // U+2003
  const std::string no_break = "\xc2\xa0";     // U+00A0, white space that is kept inside
  EXPECT_EQ(trim_white_space(em_space + "No" + no_break + "Break" + no_break),
            "No" + no_break + "Break");
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(trim_white_space(" \xff "), "\xff"); // an ill-formed byte is kept
}

} // namespace
} // namespace corvella::support
