/*
 * Tests the JSON codec, which maps C++ types to JSON through trait specialisations: Record lists a
 * struct's named fields in order, and Enum lists each case with its name. The codec also reads and
 * writes std::variant, pairs, maps, UUIDs and UTC times. from_json parses the text and checks it
 * against the target type, returning an error whose message names what was found and what was
 * expected; to_json and to_tagged_json write the other way. The tests pin the exact error texts,
 * the integer and float range rules, the object and array forms of records, and a generated round
 * trip through both writer styles.
 */
#include "corvella/support/json_codec.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace corvella::support::json {
namespace {

// Covers the three field kinds: required integers of both signs, an optional text, and a defaulted
// list of texts.
struct Point {
  std::uint32_t x = 0;
  std::int64_t y = 0;
  std::optional<std::string> label;
  std::vector<std::string> tags;
  friend bool operator==(const Point&, const Point&) = default;
};

// Has one field and, through its Record, refuses any repeated key, even an unknown one.
struct Strict {
  std::string a;
  friend bool operator==(const Strict&, const Strict&) = default;
};

enum class Colour { Red, Green };

// A variant case with no fields, written as its bare name.
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
// A variant case with fields, written as a one-key object around its record.
struct Occupied {
  Uuid id;
  std::vector<std::uint16_t> seats;
  friend bool operator==(const Occupied&, const Occupied&) = default;
};
using Slot = std::variant<Empty, Occupied>;

// Wire-style messages.
struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};
// A tagged message whose fields sit beside the type key in the same object.
struct Say {
  std::string text;
  std::uint32_t count = 0;
  friend bool operator==(const Say&, const Say&) = default;
};
using Message = std::variant<Ping, Say>;

} // namespace

// Field order here fixes both the order of written keys and the position of each value in the
// array form.
template <> struct Record<Point> {
  static constexpr std::string_view name = "Point";
  static constexpr auto fields = std::make_tuple(field("x", &Point::x), field("y", &Point::y),
                                                 optional_field("label", &Point::label),
                                                 defaulted_field("tags", &Point::tags));
};

template <> struct Record<Strict> {
  static constexpr std::string_view name = "Strict";
  static constexpr auto fields = std::make_tuple(field("a", &Strict::a));
  // Turns a repeated unknown key into a duplicate-field error instead of skipping it.
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <> struct Enum<Colour> {
  static constexpr std::string_view name = "Colour";
  // Each name is both the written text and the only accepted spelling, so "red" is refused.
  static constexpr std::array cases = {std::pair{Colour::Red, "Red"},
                                       std::pair{Colour::Green, "Green"}};
};

template <> struct Record<Empty> {
  static constexpr std::string_view name = "Empty";
  static constexpr auto fields = std::make_tuple();
};
template <> struct Record<Occupied> {
  static constexpr std::string_view name = "Occupied";
  static constexpr auto fields =
      std::make_tuple(field("id", &Occupied::id), field("seats", &Occupied::seats));
};
template <> struct Record<Ping> {
  // The record name is the value of the type key in tagged JSON, so lower-case ping is what
  // from_tagged_json matches and "Ping" is refused.
  static constexpr std::string_view name = "ping";
  static constexpr auto fields = std::make_tuple();
};
template <> struct Record<Say> {
  static constexpr std::string_view name = "say";
  static constexpr auto fields =
      std::make_tuple(field("text", &Say::text), field("count", &Say::count));
};

namespace {

// Folds success into a marker text, so refused and accepted cases compare as plain strings.
template <class T> std::string read_error(std::string_view text) {
  auto r = from_json<T>(text);
  return r ? std::string("<accepted>") : r.error().message();
}

TEST(Record, WritesKeysInFieldOrder) {
  Point p{1, -2, std::nullopt, {"a"}};
  // An absent optional is written as null, not left out.
  EXPECT_EQ(to_json(p), R"({"x":1,"y":-2,"label":null,"tags":["a"]})");
  p.label = "here";
  EXPECT_EQ(to_json(p), R"({"x":1,"y":-2,"label":"here","tags":["a"]})");
}

TEST(Record, ReadsObjectsInAnyOrderSkippingUnknownKeys) {
  auto p = from_json<Point>(R"({"tags":["t"],"extra":{"deep":[1,2]},"y":5,"x":3,"label":"l"})");
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(*p, (Point{3, 5, "l", {"t"}}));
  // Optional absent when null or missing; defaulted field default when missing.
  p = from_json<Point>(R"({"x":3,"y":5})");
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(*p, (Point{3, 5, std::nullopt, {}}));
  // Repeated unknown keys are skipped in an ordinary record, unlike in Strict.
  p = from_json<Point>(R"({"x":3,"y":5,"label":null,"extra":1,"extra":2})");
  ASSERT_TRUE(p.has_value()) << p.error().message();
}

TEST(Record, ReadsTheArrayForm) {
  // The array form maps values by position in field order, and null fills the optional.
  auto p = from_json<Point>(R"([1, 2, null, ["a"]])");
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(*p, (Point{1, 2, std::nullopt, {"a"}}));
  p = from_json<Point>(R"([1, 2, "l"])"); // the defaulted last field may be left off
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(*p, (Point{1, 2, "l", {}}));
}

TEST(Record, RefusalsName) {
  struct Case {
    const char* text;
    const char* error;
  };
  // In array form only 3 or 4 elements pass, because only the trailing defaulted field may be left
  // off, and every length error names 4. A defaulted field may be missing but not null.
  const Case cases[] = {
      {R"({"y":1})", "missing field `x`"},
      {R"({"x":1,"x":2,"y":1})", "duplicate field `x`"},
      {R"({"x":1})", "missing field `y`"},
      {R"([1])", "invalid length 1, expected struct Point with 4 elements"},
      {R"([1,2])", "invalid length 2, expected struct Point with 4 elements"},
      {R"([1,2,null,[],5])", "invalid length 5, expected struct Point with 4 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct Point"},
      {R"({"x":"1","y":1})", "invalid type: string \"1\", expected u32"},
      {R"({"x":1,"y":1,"tags":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"x":1,"y":1,"tags":null})", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error<Point>(c.text), c.error) << c.text;
  }
}

TEST(Record, StrictRecordsRefuseAnyRepeatedKey) {
  // The refusal names the unknown key z, because Strict treats every key alike for repeats.
  EXPECT_EQ(read_error<Strict>(R"({"a":"x","z":1,"z":2})"), "duplicate field `z`");
  EXPECT_EQ(read_error<Strict>(R"({"a":"x","z":1})"), "<accepted>");
}

TEST(Integers, RawTextAndExactRange) {
  struct Case {
    const char* text;
    const char* u32_error; // nullptr: accepted
  };
  // Integers are judged from their raw text: a fraction, an exponent or -0 marks a float even when
  // the value is whole, and the refusal shows it in float form, such as 2e0 as 2.0. Values outside
  // the range are refused with their text shown.
  const Case cases[] = {
      {"0", nullptr},
      {"4294967295", nullptr},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"2.0", "invalid type: floating point `2.0`, expected u32"},
      {"2e0", "invalid type: floating point `2.0`, expected u32"},
      {"-0", "invalid type: floating point `-0.0`, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"null", "invalid type: null, expected u32"},
      {"[]", "invalid type: sequence, expected u32"},
      {"{}", "invalid type: map, expected u32"},
  };
  for (const auto& c : cases) {
    const auto r = from_json<std::uint32_t>(c.text);
    if (c.u32_error == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.u32_error);
    }
  }
  // Each type's exact limit is accepted and the next integer refused, a difference a detour
  // through double could not detect at 64 bits.
  EXPECT_EQ(*from_json<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(*from_json<std::int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(from_json<std::int64_t>("9223372036854775808").has_value());
  EXPECT_FALSE(from_json<std::int64_t>("-9223372036854775809").has_value());
  EXPECT_EQ(*from_json<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(from_json<std::uint64_t>("18446744073709551616").has_value());
  EXPECT_EQ(*from_json<std::uint16_t>("65535"), 65535);
  EXPECT_FALSE(from_json<std::uint16_t>("65536").has_value());
  EXPECT_EQ(*from_json<std::int64_t>("-5"), -5);
}

TEST(Integers, RefusalsCarryTheGivenTypeName) {
  // read_integer works on an already parsed value and takes the type name used in messages, so a
  // u64 can be reported as usize.
  const auto r = read_integer<std::uint64_t>(*parse("-1"), "usize");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid value: integer `-1`, expected usize");
  EXPECT_EQ(read_integer<std::uint64_t>(*parse("2.5"), "usize").error().message(),
            "invalid type: floating point `2.5`, expected usize");
}

// A number is rounded once, from its text, to the nearest float; only one that rounds beyond
// the largest float (3.4028234663852886e38, halfway to the next power of two
// 3.40282356779733661637539395458142568448e38) is refused.
TEST(Floats, FloatTakesEveryNumberThatRoundsToAFiniteFloat) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kTiniest = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* text;
    std::optional<float> value;  // none: refused
    const char* shown = nullptr; // the number in the refusal when not `text` (its double's)
  };
  // Near the top, 3.4028235e38 and every text below the halfway point round to the largest float,
  // and the halfway point and beyond are refused. At the bottom, 7.1e-46 is just over half the
  // smallest subnormal and rounds up to it, while 1e-46 rounds to zero and keeps its sign.
  const Case cases[] = {
      {"1", 1.0F},
      {"-2.5", -2.5F},
      {"0.1", 0.1F},
      {"3.4028235e38", kMax},
      {"-3.4028235e38", -kMax},
      {"3.4028234663852886e38", kMax},
      {"-3.4028234663852886e38", -kMax},
      // Its nearest double is the halfway point itself, which a float would round up from.
      {"3.4028235677973366e38", kMax},
      {"-3.4028235677973366e38", -kMax},
      {"3.40282356779733661637539395458142568447e38", kMax},
      {"-3.40282356779733661637539395458142568447e38", -kMax},
      {"3.40282356779733661637539395458142568448e38", std::nullopt, "3.4028235677973366e38"},
      {"-3.40282356779733661637539395458142568448e38", std::nullopt, "-3.4028235677973366e38"},
      {"3.4028236e38", std::nullopt},
      {"-3.4028236e38", std::nullopt},
      {"3.5e38", std::nullopt},
      {"-1e39", std::nullopt},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1.401298464324817e-45", kTiniest},
      {"-1.401298464324817e-45", -kTiniest},
      {"7.1e-46", kTiniest},
      {"1e-46", 0.0F},
      {"-1e-46", -0.0F},
      {"1e-400", 0.0F},
      {"-0.00000000000000000000000000000000000000000000000001", -0.0F},
      {"0.5e1", 5.0F},
  };
  for (const auto& c : cases) {
    const auto r = from_json<float>(c.text);
    if (c.value) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
      EXPECT_EQ(*r, *c.value) << c.text;
      EXPECT_EQ(std::signbit(*r), std::signbit(*c.value)) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), std::string("invalid value: floating point `") +
                                         (c.shown != nullptr ? c.shown : c.text) +
                                         "`, expected f32");
    }
  }
}

TEST(Floats, FloatRefusesWhatIsNoNumber) {
  EXPECT_EQ(from_json<float>("\"1\"").error().message(),
            "invalid type: string \"1\", expected f32");
  EXPECT_EQ(from_json<float>("true").error().message(),
            "invalid type: boolean `true`, expected f32");
}

TEST(Pairs, TwoElementArraysOnly) {
  using Pref = std::pair<std::string, std::int64_t>;
  // A pair is read from and written as a two-element array, first then second.
  EXPECT_EQ(*from_json<std::vector<Pref>>(R"([["SC", 1], ["ZM", -2]])"),
            (std::vector<Pref>{{"SC", 1}, {"ZM", -2}}));
  EXPECT_EQ(to_json(Pref{"SC", 3}), R"(["SC",3])");
  struct Case {
    const char* text;
    const char* error;
  };
  // A one-entry map is not accepted as a pair, and each element is checked against its own type.
  const Case cases[] = {
      {R"(["SC"])", "invalid length 1, expected a tuple of size 2"},
      {R"(["SC", 1, 2])", "invalid length 3, expected a tuple of size 2"},
      {R"({"SC": 1})", "invalid type: map, expected a tuple of size 2"},
      {R"([1, 1])", "invalid type: integer `1`, expected a string"},
      {R"(["SC", 1.5])", "invalid type: floating point `1.5`, expected i64"},
  };
  for (const auto& c : cases) {
    const auto r = from_json<Pref>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
  }
}

TEST(Scalars, BooleansAndTextsAreStrict) {
  // Values are not converted between types: 1 and a quoted true are not booleans and null is not a
  // string, but a double accepts integer text.
  EXPECT_FALSE(from_json<bool>("1").has_value());
  EXPECT_FALSE(from_json<bool>(R"("true")").has_value());
  EXPECT_FALSE(*from_json<bool>("false"));
  EXPECT_FALSE(from_json<std::string>("null").has_value());
  EXPECT_EQ(*from_json<double>("2"), 2.0);
  EXPECT_EQ(*from_json<double>("-0.5e1"), -5.0);
}

TEST(Enum, WrittenAsNameAndReadInBothForms) {
  EXPECT_EQ(to_json(Colour::Green), R"("Green")");
  EXPECT_EQ(*from_json<Colour>(R"("Red")"), Colour::Red);
  // A one-key object whose value is null also names a case; any other value is refused.
  EXPECT_EQ(*from_json<Colour>(R"({"Green": null})"), Colour::Green);
  EXPECT_EQ(read_error<Colour>(R"("red")"),
            "unknown variant `red`, expected one of `Red`, `Green`");
  EXPECT_FALSE(from_json<Colour>(R"({"Green": 1})").has_value());
  EXPECT_FALSE(from_json<Colour>("0").has_value());
}

TEST(Variant, ExternallyTaggedForms) {
  const Uuid id = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(to_json(Slot{Empty{}}), R"("Empty")");
  // A case with fields is written as an object keyed by the case name around its record.
  EXPECT_EQ(to_json(Slot{Occupied{id, {1, 2}}}),
            R"({"Occupied":{"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","seats":[1,2]}})");
  EXPECT_EQ(*from_json<Slot>(R"("Empty")"), Slot{Empty{}});
  EXPECT_EQ(*from_json<Slot>(R"({"Empty":null})"), Slot{Empty{}});
  // The UUID is read from upper-case text and gives the same id as the lower-case form.
  const Slot upper =
      *from_json<Slot>(R"({"Occupied":{"seats":[],"id":"67E55044-10B1-426F-9247-BB680E5FE0C8"}})");
  EXPECT_EQ(upper, Slot(Occupied{id, {}}));
  // A case with fields cannot be named by a bare string, and an object with two keys names no
  // single case.
  EXPECT_FALSE(from_json<Slot>(R"("Occupied")").has_value());
  EXPECT_FALSE(from_json<Slot>(R"({"Empty":null,"Occupied":null})").has_value());
  EXPECT_EQ(read_error<Slot>(R"("Full")"),
            "unknown variant `Full`, expected one of `Empty`, `Occupied`");
}

TEST(Tagged, WritesTypeFirstCompact) {
  // The type key comes first and the record's fields follow in order, all in compact style.
  EXPECT_EQ(to_tagged_json(Message{Ping{}}), R"({"type":"ping"})");
  EXPECT_EQ(to_tagged_json(Message{Say{"hi \"you\"", 2}}),
            R"({"type":"say","text":"hi \"you\"","count":2})");
}

TEST(Tagged, ReadsTagAnywhereAndTheArrayForm) {
  struct Case {
    const char* text;
    std::optional<Message> expected; // nullopt: refused
  };
  // Unlike a plain record, a tagged message refuses repeated type or field keys, null for a text,
  // -0 for an integer and a bare string, but it still skips unknown keys, even repeated ones. In
  // the array form the tag comes first and every field must follow.
  const Case cases[] = {
      {R"({"type":"ping"})", Message{Ping{}}},
      {R"({"x":[1],"type":"ping","x":2})", Message{Ping{}}},
      {R"({"count":3,"text":"a","type":"say"})", Message{Say{"a", 3}}},
      {R"({"count":3,"type":"say","text":"a","more":null})", Message{Say{"a", 3}}},
      {R"(["say","a",3])", Message{Say{"a", 3}}},
      {R"(["ping"])", Message{Ping{}}},
      {R"(["say","a"])", std::nullopt},
      {R"(["say","a",3,4])", std::nullopt},
      {R"(["ping",1])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"text":"a","count":3})", std::nullopt},
      {R"({"type":"say","type":"say","text":"a","count":3})", std::nullopt},
      {R"({"type":1})", std::nullopt},
      {R"({"type":"Ping"})", std::nullopt},
      {R"({"type":"say","text":"a","count":3,"count":3})", std::nullopt},
      {R"({"type":"say","text":null,"count":3})", std::nullopt},
      {R"({"type":"say","text":"a","count":-0})", std::nullopt},
      {R"("ping")", std::nullopt},
      {R"({"type":"ping"} x)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = from_tagged_json<Message>(c.text);
    if (c.expected) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
      EXPECT_EQ(*r, *c.expected) << c.text;
    } else {
      EXPECT_FALSE(r.has_value()) << c.text;
    }
  }
  // Missing keys are named: the type key first, then a field of the chosen record.
  EXPECT_EQ(from_tagged_json<Message>(R"({"text":"a"})").error().message(), "missing field `type`");
  EXPECT_EQ(from_tagged_json<Message>(R"({"type":"say","text":"a"})").error().message(),
            "missing field `count`");
}

TEST(Maps, KeyedByTextOrUuidAndLaterEntryWins) {
  using ById = std::unordered_map<Uuid, std::uint32_t>;
  const Uuid a = *Uuid::parse("00000000-0000-0000-0000-000000000001");
  // Map keys are written as the UUID's hyphenated lower-case text.
  const ById m{{a, 7}};
  EXPECT_EQ(to_json(m), R"({"00000000-0000-0000-0000-000000000001":7})");
  // The second key is the same UUID in braces, so both entries land on one key and the later value
  // 9 replaces 7.
  const auto back = from_json<ById>(
      R"({"00000000-0000-0000-0000-000000000001":7,"{00000000-0000-0000-0000-000000000001}":9})");
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->at(a), 9u);
  // A key that is not a UUID fails the whole map with the UUID parser's message.
  EXPECT_EQ(from_json<ById>(R"({"abcd":1})").error().message(),
            "UUID parsing failed: invalid length: found 4");
  // Text-keyed maps follow the same rule: the last of two equal keys wins.
  const auto texts = from_json<std::map<std::string, std::string>>(R"({"k":"1","k":"2"})");
  EXPECT_EQ(texts->at("k"), "2");
}

TEST(Time, WrittenAsRfc3339AndReadWithOffsets) {
  const UtcTime t = *parse_rfc3339("2024-05-01T20:15:07.123Z");
  EXPECT_EQ(to_json(t), R"("2024-05-01T20:15:07.123Z")");
  // The offset is applied when reading, so a clock two hours ahead at +02:00 gives the same
  // instant; writing uses Z with milliseconds.
  EXPECT_EQ(*from_json<UtcTime>(R"("2024-05-01T22:15:07.123+02:00")"), t);
  EXPECT_FALSE(from_json<UtcTime>(R"("yesterday")").has_value());
  EXPECT_FALSE(from_json<UtcTime>("0").has_value());
}

// Writing a value and reading it back gives the value, over generated values.
TEST(RoundTrip, GeneratedRecordsSurviveBothStyles) {
  // A fixed seed makes every run generate the same values, so a failure can be repeated.
  std::mt19937_64 gen(42);
  // Mixes control characters, a fixed two-byte sequence and the quote, backslash and slash, to
  // exercise the writer's escaping.
  const auto random_text = [&] {
    std::string s;
    const std::size_t n = gen() % 12;
    for (std::size_t i = 0; i < n; ++i) {
      switch (gen() % 4) {
      case 0:
        s += static_cast<char>(gen() % 0x20); // control characters
        break;
      case 1:
        s += "\xC3\xA9";
        break;
      case 2:
        s += "\"\\/";
        break;
      default:
        s += static_cast<char>('a' + gen() % 26);
      }
    }
    return s;
  };
  for (int i = 0; i < 300; ++i) {
    Point p;
    // The casts keep the low bits, so values cover the full u32 and i64 ranges, negatives
    // included.
    p.x = static_cast<std::uint32_t>(gen());
    p.y = static_cast<std::int64_t>(gen());
    if (gen() % 2) {
      p.label = random_text();
    }
    for (std::size_t k = gen() % 4; k > 0; --k) {
      p.tags.push_back(random_text());
    }
    for (Style style : {Style::Compact, Style::Pretty}) {
      const auto back = from_json<Point>(to_json(p, style));
      ASSERT_TRUE(back.has_value()) << back.error().message();
      EXPECT_EQ(*back, p);
    }
    // Random bits give any double, subnormals included; NaN and infinities are skipped because
    // they are written as null and cannot read back as themselves.
    const double d = std::bit_cast<double>(gen());
    if (std::isfinite(d)) {
      EXPECT_EQ(*from_json<double>(to_json(d)), d) << to_json(d);
    }
    // Say reuses p.x as its count and gets a fresh random text.
    const Message m = gen() % 2 ? Message{Ping{}} : Message{Say{random_text(), p.x}};
    EXPECT_EQ(*from_tagged_json<Message>(to_tagged_json(m)), m);
  }
}

} // namespace
} // namespace corvella::support::json
