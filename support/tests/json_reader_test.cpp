/*
 * Tests parse, the JSON reader that turns text into a value tree without a target type. It must
 * accept exactly one strict JSON value with whitespace around it. It keeps number text raw and
 * object members in order with repeats, resolves string escapes, and refuses nesting beyond a
 * limit. Refusals are checked by the start of their message only.
 */
#include "corvella/support/json_reader.h"

#include <gtest/gtest.h>
#include <string>

namespace corvella::support::json {
namespace {

// Builds depth opening brackets, then depth closing ones, so depth 3 gives [[[]]].
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct RefusedCase {
  std::string text;
  std::string message_start;
};

class RefusedInput : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedInput, GivesItsError) {
  const auto r = parse(GetParam().text);
  ASSERT_FALSE(r.has_value()) << GetParam().text;
  // rfind from position 0 returns 0 only when the message starts with the expected text.
  EXPECT_EQ(r.error().message().rfind(GetParam().message_start, 0), 0u) << r.error().message();
}

// Comments, trailing commas, single quotes, a form feed as whitespace and a raw 0xFF byte inside a
// string are each refused as syntax errors.
INSTANTIATE_TEST_SUITE_P(
    Reader, RefusedInput,
    testing::Values(RefusedCase{"", "EOF while parsing"},
                    RefusedCase{" \t\r\n", "EOF while parsing"},
                    RefusedCase{"{} {}", "trailing characters"},
                    RefusedCase{"[1] x", "trailing characters"},
                    RefusedCase{"{\"a\":1,}", "syntax error"}, RefusedCase{"[1,]", "syntax error"},
                    RefusedCase{"// c\n1", "syntax error"}, RefusedCase{"nul", "syntax error"},
                    RefusedCase{"\"\xFF\"", "syntax error"}, RefusedCase{"{'a':1}", "syntax error"},
                    RefusedCase{"\f1", "syntax error"},
                    RefusedCase{nested_arrays(128), "recursion limit exceeded"}));

TEST(Reader, NestingLimitCountsTheOutermostLevel) {
  // The default limit counts the outermost array as one level, so 127 levels pass and 128 fail; a
  // limit given as the second argument works the same way, with 3 passing and 4 failing.
  EXPECT_TRUE(parse(nested_arrays(127)).has_value());
  EXPECT_FALSE(parse(nested_arrays(128)).has_value());
  EXPECT_TRUE(parse(nested_arrays(3), 3).has_value());
  EXPECT_FALSE(parse(nested_arrays(4), 3).has_value());
  // Objects count as levels too, also under keys that a reader would skip.
  std::string deep = "{\"skip\":" + nested_arrays(126) + "}";
  // The object is one level, so 126 arrays inside make 127 levels and pass, and 127 arrays make
  // 128 and fail.
  EXPECT_TRUE(parse(deep).has_value());
  deep = "{\"skip\":" + nested_arrays(127) + "}";
  EXPECT_FALSE(parse(deep).has_value());
}

TEST(Reader, KeepsRawNumberTextAndMemberOrderWithRepeats) {
  // The repeated key b and a number too large for any 64-bit integer are kept exactly as given.
  const auto r = parse(R"( {"b": 2.0, "a": -0, "b": 1e3, "big": 184467440737095516160} )");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const auto& members = r->object();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[0].value.number_text(), "2.0");
  EXPECT_EQ(members[1].value.number_text(), "-0");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.number_text(), "1e3");
  EXPECT_EQ(members[3].value.number_text(), "184467440737095516160");
  // -0 is not integer text even though it has no fraction, while the huge value still is.
  EXPECT_FALSE(members[0].value.is_integer_text());
  EXPECT_FALSE(members[1].value.is_integer_text());
  EXPECT_TRUE(members[3].value.is_integer_text());
}

TEST(Reader, ResolvesEscapesInKeysAndStrings) {
  // The escapes include a surrogate pair, which must combine into one four-byte sequence.
  const auto r = parse(R"({"t\u0079pe": "caf\u00e9 \ud83c\udfa4 \"q\" \\ \/"})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->object()[0].key, "type");
  EXPECT_EQ(r->object()[0].value.string(), "caf\xC3\xA9 \xF0\x9F\x8E\xA4 \"q\" \\ /");
}

TEST(Reader, ReadsScalarsAndWhitespaceAround) {
  EXPECT_TRUE(parse(" true\n")->boolean());
  EXPECT_TRUE(parse("null")->is_null());
  EXPECT_EQ(parse("\t\"x\"\r\n")->string(), "x");
  EXPECT_EQ(parse("[]")->array().size(), 0u);
  EXPECT_EQ(parse("{}")->object().size(), 0u);
}

} // namespace
} // namespace corvella::support::json
