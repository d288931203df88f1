/*
 * Tests Uuid::parse on the simple, hyphenated, braced and urn:uuid: forms in either letter case.
 * to_string writes the lower-case hyphenated form. Parse errors give a message that names the
 * first rule broken, with offsets counted from the start of the text. new_v4 makes random ids with
 * the version and variant bits set, with no argument or from a given SeededRandom.
 */
#include "corvella/support/uuid.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace corvella::support {
namespace {

// What to_string must write for every accepted form below.
constexpr const char* kText = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(Uuid, AcceptsTheFourFormsAndWritesOne) {
  const char* forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const char* form : forms) {
    // Every form must parse and write back as this one lower-case hyphenated text.
    const auto id = Uuid::parse(form);
    ASSERT_TRUE(id.has_value()) << form << ": " << id.error().message();
    EXPECT_EQ(id->to_string(), kText);
  }
  // The all-zero text parses like any other, and is_nil is true for it.
  const auto nil = Uuid::parse("00000000-0000-0000-0000-000000000000");
  ASSERT_TRUE(nil.has_value());
  EXPECT_TRUE(nil->is_nil());
}

// One row per form and refusal. The refusals are taken in a fixed order (length, character,
// group count, group length, UTF-8), so a text that breaks several rules gets the first one.
TEST(Uuid, DiagnosesEachRefusalInOrderForEveryForm) {
  struct Case {
    std::string_view form;
    std::string text;
    std::string error;
  };
  const std::string hex32 = "67e5504410b1426f9247bb680e5fe0c8";
  // A 32-character text counts as the simple form, so a hyphen or brace in it is a character
  // error, not a form error. Lengths that fit no form stop at the length check: 31, 33, 34, 41 and
  // 46 here. Hyphenated texts of 35 or 37 characters go on to the group count and group length
  // checks. Character offsets are zero-based over the whole text, braces and prefix included. A
  // multi-byte character is shown whole at the offset of its first byte, for example at 30 in the
  // simple form. Invalid UTF-8 is reported as non-UTF8 input only when no earlier rule fails. A
  // stray byte where a hyphen belongs gives a group count error instead, and a short text with one
  // gives a length error.
  const Case cases[] = {
      // Without hyphens: any length but 32 is a length error, whatever the characters.
      {"simple", "", "invalid length: found 0"},
      {"simple", "abc", "invalid length: found 3"},
      {"simple", "xyz", "invalid length: found 3"},
      {"simple", "ab\xFF", "invalid length: found 3"},
      {"simple", hex32.substr(0, 31), "invalid length: found 31"},
      {"simple", hex32 + "a", "invalid length: found 33"},
      {"simple", std::string(46, 'a'), "invalid length: found 46"},
      {"simple", "67e5504410b1426f9247bb680e5fe0cg", "invalid character: found `g` at 31"},
      {"simple", "x7e5504410b1426f9247bb680e5fe0c-", "invalid character: found `x` at 0"},
      {"simple", "67e5504410b1426f-247bb680e5fe0c8", "invalid character: found `-` at 16"},
      {"simple", "{7e5504410b1426f9247bb680e5fe0c}", "invalid character: found `{` at 0"},
      {"simple", "67e5504410b1426f9247bb680e5fe0\xC3\xA9",
       "invalid character: found `\xC3\xA9` at 30"},
      {"simple", "67e5504410b1426f9247bb680e5fe0c\xFF", "non-UTF8 input"},
      // Hyphenated.
      {"hyphenated", "67e55044-10b1-426f-9247-bb680e5fe0cZ", "invalid character: found `Z` at 35"},
      {"hyphenated", "67e55044-10b1-426f-9247-bb680e5fe0c\xC3\xA9",
       "invalid character: found `\xC3\xA9` at 35"},
      {"hyphenated", "67e55044-10b1-426f-9247bb680e5fe0c8",
       "invalid group count: expected 5, found 4"},
      {"hyphenated", "67e55044-10b1-426f-9247-bb68-0e5fe0c8",
       "invalid group count: expected 5, found 6"},
      {"hyphenated",
       "67e55044-10b1-426f-9247\xFF"
       "bb680e5fe0c8",
       "invalid group count: expected 5, found 4"},
      {"hyphenated", "67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid group length in group 0: expected 8, found 7"},
      {"hyphenated", "67e55044-10b1-426-f9247-bb680e5fe0c8",
       "invalid group length in group 2: expected 4, found 3"},
      {"hyphenated", "67e55044-10b1-426f-9247-bb680e5fe0c8a",
       "invalid group length in group 4: expected 12, found 13"},
      {"hyphenated", "67e55044-10b1-426f-9247-bb680e5fe0c8-000000000", "invalid length: found 46"},
      {"hyphenated", "67e55044-10b1-426f-9247-bb680e5fe0c\xFF", "non-UTF8 input"},
      // Braced: the length counts the braces.
      {"braced", "{" + hex32 + "}", "invalid length: found 34"},
      {"braced", "{xyz}", "invalid length: found 5"},
      {"braced", "{67e55044-10b1-426f-9247-bb680e5fe0cx}", "invalid character: found `x` at 36"},
      {"braced", "{67e55044-10b1-426f-9247bb680e5fe0c8}",
       "invalid group count: expected 5, found 4"},
      {"braced", "{67e55044-10b1-426f-9247-bb680e5fe0c}",
       "invalid group length in group 4: expected 12, found 11"},
      {"braced", "{67e55044-10b1-426f-9247-bb680e5fe0c\xFF}", "non-UTF8 input"},
      // "urn:uuid:": the length counts the prefix, offsets count from the text's start.
      {"urn", "urn:uuid:" + hex32, "invalid length: found 41"},
      {"urn", "urn:uuid:xyz", "invalid length: found 12"},
      {"urn", "urn:uuid:g7e55044-10b1-426f-9247-bb680e5fe0c8", "invalid character: found `g` at 9"},
      {"urn", "urn:uuid:67e55044-10b1-426f9247-bb680e5fe0c8",
       "invalid group count: expected 5, found 4"},
      {"urn", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c",
       "invalid group length in group 4: expected 12, found 11"},
      {"urn", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c\xFF", "non-UTF8 input"},
  };
  // ASSERT_FALSE stops at the first text that parses, because error() may only be read from a
  // failed result.
  for (const auto& c : cases) {
    const auto r = Uuid::parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.form << ": " << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.form << ": " << c.text;
  }
}

TEST(Uuid, NewIdsAreVersion4AndDistinct) {
  std::unordered_set<Uuid> seen;
  for (int i = 0; i < 100; ++i) {
    const Uuid id = Uuid::new_v4();
    // The high nibble of byte 6 holds the version, 4. The top two bits of byte 8 hold the variant,
    // binary 10.
    EXPECT_EQ(id.bytes()[6] >> 4, 4);
    EXPECT_EQ(id.bytes()[8] >> 6, 2);
    // insert's second member is false on a repeat. So all 100 ids must differ, which also needs
    // Uuid to be hashable.
    EXPECT_TRUE(seen.insert(id).second);
  }
  SeededRandom a(7);
  SeededRandom b(7);
  // Generators with equal seeds must give equal ids.
  EXPECT_EQ(Uuid::new_v4(a), Uuid::new_v4(b));
}

} // namespace
} // namespace corvella::support
