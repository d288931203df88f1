#include "corvella/support/json_codec.h"

#include <gtest/gtest.h>

#include <random>

namespace corvella::support::json {
namespace {

struct Point {
  std::uint32_t x = 0;
  std::int64_t y = 0;
  std::optional<std::string> label;
  std::vector<std::string> tags;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Strict {
  std::string a;
  friend bool operator==(const Strict&, const Strict&) = default;
};

enum class Colour { Red, Green };

struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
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
struct Say {
  std::string text;
  std::uint32_t count = 0;
  friend bool operator==(const Say&, const Say&) = default;
};
using Message = std::variant<Ping, Say>;

}  // namespace

template <>
struct Record<Point> {
  static constexpr std::string_view name = "Point";
  static constexpr auto fields =
      std::make_tuple(field("x", &Point::x), field("y", &Point::y),
                      optional_field("label", &Point::label), defaulted_field("tags", &Point::tags));
};

template <>
struct Record<Strict> {
  static constexpr std::string_view name = "Strict";
  static constexpr auto fields = std::make_tuple(field("a", &Strict::a));
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <>
struct Enum<Colour> {
  static constexpr std::string_view name = "Colour";
  static constexpr std::array cases = {std::pair{Colour::Red, "Red"},
                                       std::pair{Colour::Green, "Green"}};
};

template <>
struct Record<Empty> {
  static constexpr std::string_view name = "Empty";
  static constexpr auto fields = std::make_tuple();
};
template <>
struct Record<Occupied> {
  static constexpr std::string_view name = "Occupied";
  static constexpr auto fields =
      std::make_tuple(field("id", &Occupied::id), field("seats", &Occupied::seats));
};
template <>
struct Record<Ping> {
  static constexpr std::string_view name = "ping";
  static constexpr auto fields = std::make_tuple();
};
template <>
struct Record<Say> {
  static constexpr std::string_view name = "say";
  static constexpr auto fields = std::make_tuple(field("text", &Say::text), field("count", &Say::count));
};

namespace {

TEST(JsonCodec, SmokeRoundTrip) {
  Point p{1, -2, std::nullopt, {"a"}};
  EXPECT_EQ(to_json(p), R"({"x":1,"y":-2,"label":null,"tags":["a"]})");
  auto back = from_json<Point>(to_json(p));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, p);
}

}  // namespace
}  // namespace corvella::support::json
