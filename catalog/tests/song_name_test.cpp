#include "corvella/catalog/song_name.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

struct NameCase {
  std::string stem;
  std::string code, disc, track, artist, title;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.stem << '"';
}

class SongNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SongNameTest, SplitsCodeArtistAndTitle) {
  const NameCase& c = GetParam();
  const SongNameParts parts = parse_song_name(c.stem);
  EXPECT_EQ(parts.manufacturer_code, c.code);
  EXPECT_EQ(parts.disk_number, c.disc);
  EXPECT_EQ(parts.track_number, c.track);
  EXPECT_EQ(parts.artist, c.artist);
  EXPECT_EQ(parts.title, c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SongNameTest,
    ::testing::Values(
        // Code at the start, with a hyphen between it and the rest, or with nothing.
        NameCase{"SC8125-03 - Some Artist - Some Title", "SC", "8125", "03", "Some Artist",
                 "Some Title"},
        NameCase{"SC8125-03Some Artist - Some Title", "SC", "8125", "03", "Some Artist",
                 "Some Title"},
        // Code in parentheses or brackets at the end, the white space before them removed too.
        NameCase{"Some Artist - Some Title (sf012-07)", "SF", "012", "07", "Some Artist",
                 "Some Title"},
        NameCase{"Some Artist - Some Title [ZM12-1]", "ZM", "12", "1", "Some Artist", "Some Title"},
        NameCase{"A - B   ( zm12-1 )  ", "ZM", "12", "1", "A", "B"},
        NameCase{"A - B [ABCD1-2]", "ABCD", "1", "2", "A", "B"},
        // No code: a later " - " stays in the title; five letters are not a code.
        NameCase{"A - B - C", "", "", "", "A", "B - C"},
        NameCase{"Just A Title", "", "", "", "", "Just A Title"},
        NameCase{"ABCDE12-3 - X", "", "", "", "ABCDE12-3", "X"},
        NameCase{"A - B [ABCDE1-2]", "", "", "", "A", "B [ABCDE1-2]"},
        NameCase{"A-B", "", "", "", "", "A-B"},
        // Only the first matching form applies.
        NameCase{"SC1-2 - A - B (ZM3-4)", "SC", "1", "2", "A", "B (ZM3-4)"},
        NameCase{"A - B (SC1-2) [ZM3-4]", "ZM", "3", "4", "A", "B (SC1-2)"},
        // A name that is only a code.
        NameCase{"SC8125-03", "SC", "8125", "03", "", ""},
        NameCase{"SC8125-03 - ", "SC", "8125", "03", "", ""},
        NameCase{"(SC8125-03)", "SC", "8125", "03", "", ""},
        // Unicode digits and white space (ideographic space, no-break space).
        NameCase{"SC\u0668\u0661-\u0660\u0663 - A - B", "SC", "\u0668\u0661", "\u0660\u0663", "A",
                 "B"},
        NameCase{"A - B\u3000(SC1-2)", "SC", "1", "2", "A", "B"},
        NameCase{"\u00A0Artist\u3000 - \u2003Title\u00A0", "", "", "", "Artist", "Title"},
        // The separator is blank, hyphen-minus, blank exactly.
        NameCase{"A\u00A0-\u00A0B", "", "", "", "", "A\u00A0-\u00A0B"},
        NameCase{"", "", "", "", "", ""}));

} // namespace
} // namespace corvella::catalog
