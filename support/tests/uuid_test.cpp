#include "corvella/support/uuid.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace corvella::support {
namespace {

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
    const auto id = Uuid::parse(form);
    ASSERT_TRUE(id.has_value()) << form << ": " << id.error().message();
    EXPECT_EQ(id->to_string(), kText);
  }
  const auto nil = Uuid::parse("00000000-0000-0000-0000-000000000000");
  ASSERT_TRUE(nil.has_value());
  EXPECT_TRUE(nil->is_nil());
}

TEST(Uuid, DiagnosesEachRefusal) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "invalid length: found 0"},
      {"abc", "invalid length: found 3"},
      {"67e5504410b1426f9247bb680e5fe0c", "invalid length: found 31"},
      {"67e5504410b1426f9247bb680e5fe0c8a", "invalid length: found 33"},
      {std::string(46, 'a'), "invalid length: found 46"},
      {"67e5504410b1426f9247bb680e5fe0cg", "invalid character: found `g` at 31"},
      {"67e5504410b1426f-247bb680e5fe0c8", "invalid character: found `-` at 16"},
      {"67e55044-10b1-426f-9247-bb680e5fe0cZ", "invalid character: found `Z` at 35"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0cx}", "invalid character: found `x` at 36"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c\xC3\xA9", "invalid character: found `\xC3\xA9` at 35"},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
      {"67e55044-10b1-426f-9247-bb68-0e5fe0c8", "invalid group count: expected 5, found 6"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b1-426-f9247-bb680e5fe0c8",
       "invalid group length in group 2: expected 4, found 3"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8a",
       "invalid group length in group 4: expected 12, found 13"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c",
       "invalid group length in group 4: expected 12, found 11"},
      {"ab\xFF", "non-UTF8 input"},
  };
  for (const auto& c : cases) {
    const auto r = Uuid::parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
  }
}

TEST(Uuid, NewIdsAreVersion4AndDistinct) {
  std::unordered_set<Uuid> seen;
  for (int i = 0; i < 100; ++i) {
    const Uuid id = Uuid::new_v4();
    EXPECT_EQ(id.bytes()[6] >> 4, 4);
    EXPECT_EQ(id.bytes()[8] >> 6, 2);
    EXPECT_TRUE(seen.insert(id).second);
  }
  SeededRandom a(7);
  SeededRandom b(7);
  EXPECT_EQ(Uuid::new_v4(a), Uuid::new_v4(b));
}

} // namespace
} // namespace corvella::support
