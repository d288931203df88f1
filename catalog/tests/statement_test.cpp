/*
 * Tests the Statement wrapper over SQLite on an in-memory database: preparing, binding by
 * position, stepping, and reading columns by type. It also covers the collect_rows and query_int64
 * helpers and Connection::exec. A read returns no value when the stored type does not match or the
 * column is out of range, rather than converting the value.
 */
#include "corvella/catalog/statement.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvella::catalog {
namespace {

class StatementTest : public ::testing::Test {
protected:
  // Each test gets its own in-memory database, so tables made in one test are absent in the next.
  StatementTest() : db_(std::move(*Connection::open(":memory:"))) {}

  Statement prepare(const std::string& sql) {
    auto st = Statement::prepare(db_, sql);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return std::move(*st);
  }

  Connection db_;
};

TEST_F(StatementTest, ColumnReadsAreStrict) {
  // Columns 0 to 6 hold an integer, text, null, a real, a blob, text that looks like a number, and
  // zero.
  auto st = prepare("SELECT 7, 'text', NULL, 2.5, x'00', '7', 0");
  ASSERT_EQ(st.step(), true);
  EXPECT_EQ(st.int64_at(0), 7);
  // bool_at reads integers only, so 7 gives true and 0 gives false.
  EXPECT_EQ(st.bool_at(0), true);
  EXPECT_EQ(st.bool_at(6), false);
  EXPECT_EQ(st.text_at(1), "text");
  using OptionalText = std::optional<std::optional<std::string>>;
  EXPECT_EQ(st.optional_text_at(1), OptionalText(std::optional<std::string>("text")));
  EXPECT_EQ(st.optional_text_at(2), OptionalText(std::optional<std::string>()));
  // Nothing is converted: '7' in column 5 is text, so it does not read as an integer.
  for (int column : {1, 2, 3, 4, 5}) {
    EXPECT_EQ(st.int64_at(column), std::nullopt) << column;
    EXPECT_EQ(st.bool_at(column), std::nullopt) << column;
  }
  for (int column : {0, 2, 3, 4}) {
    EXPECT_EQ(st.text_at(column), std::nullopt) << column;
  }
  // optional_text_at accepts text or null; an integer or a real gives no value at all.
  EXPECT_FALSE(st.optional_text_at(0).has_value());
  EXPECT_FALSE(st.optional_text_at(3).has_value());
  // Columns past the end of the row do not read.
  EXPECT_EQ(st.int64_at(7), std::nullopt);
  EXPECT_EQ(st.text_at(-1), std::nullopt);
  EXPECT_FALSE(st.optional_text_at(7).has_value());
}

TEST_F(StatementTest, TextKeepsEmbeddedBytesAndEmptyText) {
  auto st = prepare("SELECT ?, ?");
  // The first string holds a zero byte, and its length of 3 must survive both the bind and the
  // read.
  ASSERT_TRUE(st.bind_all(std::string("a\0b", 3), std::string()).has_value());
  ASSERT_EQ(st.step(), true);
  EXPECT_EQ(st.text_at(0), std::string("a\0b", 3));
  EXPECT_EQ(st.text_at(1), "");
}

TEST_F(StatementTest, BindsIntegersTextsAndNullsByPosition) {
  auto st = prepare("SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), ?1");
  ASSERT_TRUE(
      st.bind_all(std::int64_t{-5}, "x", std::optional<std::string>(), nullptr).has_value());
  ASSERT_EQ(st.step(), true);
  EXPECT_EQ(st.text_at(0), "integer");
  EXPECT_EQ(st.text_at(1), "text");
  EXPECT_EQ(st.text_at(2), "null");
  EXPECT_EQ(st.text_at(3), "null");
  EXPECT_EQ(st.int64_at(4), -5);
}

TEST_F(StatementTest, BindingPastTheLastParameterFails) {
  auto st = prepare("SELECT ?");
  // Two values for one parameter fail with SQLite's range message.
  auto r = st.bind_all(1, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: column index out of range");
}

TEST_F(StatementTest, PrepareFailureCarriesSqliteMessage) {
  auto st = Statement::prepare(db_, "SELEC 1");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "Database error: near \"SELEC\": syntax error");
  // SQL made only of white space holds no statement, and prepare fails on it too.
  EXPECT_FALSE(Statement::prepare(db_, "  ").has_value());
}

TEST_F(StatementTest, CollectRowsSkipsRowsThatDoNotRead) {
  auto st = prepare("SELECT 1 UNION ALL SELECT 'two' UNION ALL SELECT 3");
  const auto rows =
      collect_rows<std::int64_t>(st, [](const Statement& s) { return s.int64_at(0); });
  // The text row 'two' does not read as an integer and is dropped, without ending the loop.
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 3}));
}

TEST_F(StatementTest, CollectRowsEndsQuietlyAtAStepError) {
  // abs() of the smallest integer overflows when the third row is computed.
  ASSERT_TRUE(db_.exec("CREATE TABLE t (x INTEGER);"
                       "INSERT INTO t VALUES (1), (2), (-9223372036854775808), (4);")
                  .has_value());
  auto st = prepare("SELECT abs(x) FROM t ORDER BY rowid");
  const auto rows =
      collect_rows<std::int64_t>(st, [](const Statement& s) { return s.int64_at(0); });
  // The rows read before the failing step are kept, and no error comes back.
  EXPECT_EQ(rows, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(StatementTest, QueryInt64NeedsOneIntegerRow) {
  auto count = prepare("SELECT 42");
  // query_int64 reads the integer in the first column of the first row.
  EXPECT_EQ(query_int64(count), 42);
  const struct {
    const char* sql;
    const char* message;
  } failures[] = {
      {"SELECT 1 WHERE 0", "Database error: Query returned no rows"},
      {"SELECT NULL", "Database error: query value is not an integer"},
      {"SELECT '1'", "Database error: query value is not an integer"},
      {"SELECT abs(-9223372036854775808)", "Database error: integer overflow"},
  };
  for (const auto& f : failures) {
    auto st = prepare(f.sql);
    auto r = query_int64(st);
    ASSERT_FALSE(r.has_value()) << f.sql;
    EXPECT_EQ(r.error().message(), f.message) << f.sql;
  }
}

TEST_F(StatementTest, RunResetsForAnotherRunAndExecRunsBatches) {
  ASSERT_TRUE(db_.exec("CREATE TABLE t (x INTEGER);\nCREATE TABLE u (y);").has_value());
  auto insert = prepare("INSERT INTO t VALUES (?)");
  for (int i = 1; i <= 3; ++i) {
    // bind and run are called again on the same statement on each pass, so run must leave it ready
    // for reuse; the inserts 1 + 2 + 3 sum to 6.
    ASSERT_TRUE(insert.bind(1, i).has_value());
    ASSERT_TRUE(insert.run().has_value());
  }
  auto sum = prepare("SELECT SUM(x) FROM t");
  EXPECT_EQ(query_int64(sum), 6);
  // The first failing statement ends the batch.
  auto r = db_.exec("INSERT INTO t VALUES (10); INSERT INTO nowhere VALUES (1); "
                    "INSERT INTO t VALUES (100);");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: no such table: nowhere");
  auto again = prepare("SELECT SUM(x) FROM t");
  // The insert of 10 before the failing statement stays and the insert of 100 after it never runs,
  // so the sum is 6 + 10 = 16.
  EXPECT_EQ(query_int64(again), 16);
}

} // namespace
} // namespace corvella::catalog
