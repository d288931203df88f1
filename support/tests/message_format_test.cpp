/*
 * Tests that a type with a message satisfies HasMessage and formats through fmt as its message
 * text. A message() member, a free message() overload and TextError all qualify. Such types take
 * the same format specs as a string. TextError values compare equal when their texts are equal.
 */
#include "corvella/support/message_format.h"

#include "corvella/support/text_error.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace corvella::support {
namespace {

struct StructError {
  int code = 0;
  [[nodiscard]] std::string message() const { return "failed with " + std::to_string(code); }
};

enum class EnumError { Full, Empty };

std::string_view message(EnumError e) {
  return e == EnumError::Full ? "it is full" : "it is empty";
}

using SampleError = TextError<struct SampleTag>;

static_assert(HasMessage<StructError> && HasMessage<EnumError> && HasMessage<SampleError>);
// Types without a message, a string included, do not satisfy HasMessage.
static_assert(!HasMessage<int> && !HasMessage<std::string>);

TEST(MessageFormat, EveryErrorFormatsAsItsMessage) {
  EXPECT_EQ(fmt::format("{}", StructError{7}), "failed with 7");
  EXPECT_EQ(fmt::format("{}", EnumError::Empty), "it is empty");
  EXPECT_EQ(fmt::format("{}", SampleError("as it is")), "as it is");
}

TEST(MessageFormat, TakesTheStringFormatSpecs) {
  // Width, alignment and fill apply to the message text: 10 characters padded to 12, or 2
  // characters filled with dashes to 6.
  EXPECT_EQ(fmt::format("[{:>12}]", EnumError::Full), "[  it is full]");
  EXPECT_EQ(fmt::format("[{:-<6}]", SampleError("ab")), "[ab----]");
}

TEST(TextError, IsEqualWhenItsTextIs) {
  EXPECT_EQ(SampleError("x"), SampleError("x"));
  EXPECT_NE(SampleError("x"), SampleError("y"));
  EXPECT_EQ(SampleError("x").message(), "x");
}

} // namespace
} // namespace corvella::support
