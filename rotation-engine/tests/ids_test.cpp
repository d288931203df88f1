/*
 * Checks parsing, formatting, generation and JSON handling across several UUID-backed id types
 * (SingerId, RequestId, SongId, BandId, GigId, AccountId, SessionId). Parsing accepts hyphenated,
 * bare-hex, braced and urn-prefixed text in either letter case. Every accepted form prints back as
 * lowercase hyphenated text. Refused text yields a diagnostic naming the length, character or
 * group at fault. Default construction and generate() give version-4 values, and generate()
 * follows a seeded random source, so equal seeds give equal ids. JSON writes ids as quoted
 * canonical strings, both as values and as map keys, and reads any accepted spelling.
 */
#include "corvella/rotation/models/ids.h"
#include "corvella/support/json_codec.h"

#include <gtest/gtest.h>
#include <unordered_map>

namespace corvella::rotation {
namespace {

namespace json = support::json;

// The 36-character lowercase hyphenated spelling that every accepted form must print as.
constexpr std::string_view kCanonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";

TEST(IdsTest, AcceptedFormsDisplayAsCanonicalText) {
  const std::string_view forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  // Each form is checked through both to_string() and fmt formatting, so the two paths must agree.
  for (std::string_view text : forms) {
    const auto id = SingerId::parse(text);
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(id->to_string(), kCanonical) << text;
    EXPECT_EQ(fmt::format("{}", *id), kCanonical);
  }
}

// Parsing checks shape only, not the version bits, so the nil value and an all-f value both parse.
TEST(IdsTest, NilAndNonVersion4ValuesParse) {
  EXPECT_TRUE(RequestId::parse("00000000-0000-0000-0000-000000000000"));
  EXPECT_TRUE(RequestId::parse("ffffffffffffffffffffffffffffffff"));
}

TEST(IdsTest, RefusedTextsCarryTheParserDiagnostic) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Lengths are counted in bytes: the two raw bytes report length 2. The last case is 30 hex
  // digits plus 2 bytes, which makes 32, so it passes the length check and fails as non-UTF8.
  // Character positions are zero-based, so the `g` at 31 is the last of 32.
  const Case cases[] = {
      {"", "invalid length: found 0"},
      {"abc", "invalid length: found 3"},
      {"67e5504410b1426f9247bb680e5fe0c8aa", "invalid length: found 34"},
      {"67e5504410b1426f9247bb680e5fe0cg", "invalid character: found `g` at 31"},
      {"67e5504410b1426f9247bb680e5fe0-8", "invalid character: found `-` at 30"},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8-00000000000", "invalid length: found 48"},
      {"\xff\xfe", "invalid length: found 2"},
      {"67e5504410b1426f9247bb680e5fe0\xff\xfe", "non-UTF8 input"},
  };
  for (const Case& c : cases) {
    const auto id = SongId::parse(c.text);
    ASSERT_FALSE(id) << c.text;
    EXPECT_EQ(id.error().message(), c.message) << c.text;
  }
}

// Every length from 0 to 50 other than 32 is a run of hex digits with no punctuation. The other
// accepted lengths (36, 38, 45) need hyphens, braces or the urn prefix, so plain digits at those
// lengths still fail.
TEST(IdsTest, OnlyTheFourLengthsAreEverAccepted) {
  const std::string digits = "67e5504410b1426f9247bb680e5fe0c867e5504410b1426f9247";
  for (std::size_t n = 0; n <= 50; ++n) {
    if (n == 32) {
      continue;
    }
    EXPECT_FALSE(BandId::parse(digits.substr(0, std::min(n, digits.size())) +
                               std::string(n > digits.size() ? n - digits.size() : 0, '0')))
        << n;
  }
}

// Two default values differ and neither is nil, so the default constructor draws a random id
// rather than zeroing.
TEST(IdsTest, DefaultValuesAreFreshNonNilIds) {
  const SingerId a;
  const SingerId b;
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.uuid().is_nil());
  EXPECT_EQ(a.uuid().bytes()[6] >> 4, 4); // version 4
}

// Equal seeds give identical ids, and eight consecutive seeds must each give a distinct id. The
// map remembers which seed produced each id, so a clash reports both seeds.
TEST(IdsTest, GenerationFollowsTheRandomSource) {
  support::SeededRandom r1(7);
  support::SeededRandom r2(7);
  EXPECT_EQ(GigId::generate(r1), GigId::generate(r2));

  std::unordered_map<GigId, std::uint64_t> seen;
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    support::SeededRandom random(seed);
    const GigId id = GigId::generate(random);
    const auto [at, fresh] = seen.emplace(id, seed);
    EXPECT_TRUE(fresh) << "seeds " << at->second << " and " << seed << " gave " << id.to_string();
    // The version-4 form: version digit 4, variant digit 8, 9, a or b.
    const std::string text = id.to_string();
    // Index 14 is the first character of the third group (8+1+4+1), and index 19 is the first of
    // the fourth group (14+4+1).
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos) << text;
  }
}

// In a map the id becomes a JSON object key, so reading the map back must parse keys with the same
// id parser.
TEST(IdsTest, JsonRoundTripAsValueAndAsKey) {
  const auto id = *AccountId::parse(kCanonical);
  EXPECT_EQ(json::to_json(id), "\"67e55044-10b1-426f-9247-bb680e5fe0c8\"");
  EXPECT_EQ(json::from_json<AccountId>(json::to_json(id)), id);

  std::unordered_map<AccountId, int> map;
  map.emplace(id, 3);
  const std::string text = json::to_json(map);
  EXPECT_EQ(text, "{\"67e55044-10b1-426f-9247-bb680e5fe0c8\":3}");
  const auto back = json::from_json<std::unordered_map<AccountId, int>>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, map);
  // Any accepted text form reads, also as a key.
  EXPECT_EQ(json::from_json<AccountId>("\"{67E55044-10B1-426F-9247-BB680E5FE0C8}\""), id);
}

// Parser failures gain a "UUID parsing failed:" prefix whether the bad text is a value or a map
// key. A non-string value fails on type before any parsing.
TEST(IdsTest, JsonReadingErrors) {
  EXPECT_EQ(json::from_json<SessionId>("\"abc\"").error().message(),
            "UUID parsing failed: invalid length: found 3");
  EXPECT_EQ(json::from_json<SessionId>("12").error().message(),
            "invalid type: integer `12`, expected a formatted UUID string");
  using Map = std::unordered_map<SessionId, int>;
  EXPECT_EQ(json::from_json<Map>("{\"ab\":1}").error().message(),
            "UUID parsing failed: invalid length: found 2");
}

} // namespace
} // namespace corvella::rotation
