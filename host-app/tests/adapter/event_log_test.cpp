/*
 * Tests the event log's numbering, the slice each poll position gets, the long poll's wake-up and
 * timeout, and the JSON of a batch.
 */
#include "event_log.h"

#include <gtest/gtest.h>
#include <thread>

namespace corvella::host::testing {
namespace {

using namespace std::chrono_literals;

// Collects the numbers of a batch's events, in order, for comparing slices.
std::vector<std::uint64_t> numbers(const EventBatch& batch) {
  std::vector<std::uint64_t> out;
  for (const auto& e : batch.events) {
    out.push_back(e.seq);
  }
  return out;
}

TEST(EventLog, NumbersEventsFromOneAndHandsOutThoseAfterTheLastSeen) {
  EventLog log;
  // An empty log reports 0 as its newest number without waiting.
  EXPECT_EQ(log.after(std::nullopt, 10s).last, 0U);
  log.emit("scan-progress", R"({"found":1})");
  log.emit("scan-progress", R"({"found":2})");
  log.emit("library-file-added", "null");

  struct Case {
    std::optional<std::uint64_t> after;
    std::vector<std::uint64_t> numbers;
  };
  const Case cases[] = {
      {std::nullopt, {}}, // the first poll only learns where the log stands
      {0, {1, 2, 3}},
      {2, {3}},
      {7, {}}, // ahead of the log (another host): answered at once, to start again from `last`
  };
  for (const Case& c : cases) {
    // None of these polls waits, because each one is behind the log, ahead of it, or without a
    // number; the ten seconds would matter only at 3.
    const EventBatch batch = log.after(c.after, 10s);
    EXPECT_EQ(numbers(batch), c.numbers) << c.after.value_or(99);
    EXPECT_EQ(batch.last, 3U);
  }
  const EventBatch last = log.after(2, 10s);
  ASSERT_EQ(last.events.size(), 1U);
  EXPECT_EQ(last.events[0].name, "library-file-added");
  EXPECT_EQ(last.events[0].payload, "null");
}

TEST(EventLog, APollAtTheNewestEventWaitsForTheNextOne) {
  EventLog log;
  log.emit("first", "1");
  // Emits later from another thread, so the poll at number 1 waits until this event arrives.
  std::jthread emitter([&log] {
    std::this_thread::sleep_for(20ms);
    log.emit("second", "2");
  });
  const EventBatch batch = log.after(1, 60s);
  EXPECT_EQ(numbers(batch), std::vector<std::uint64_t>{2});
  EXPECT_EQ(batch.last, 2U);
}

TEST(EventLog, APollWithNothingNewEndsEmptyAfterItsWait) {
  EventLog log;
  log.emit("first", "1");
  // Nothing arrives within 5 ms, so the batch is empty but still reports the newest number.
  const EventBatch batch = log.after(1, 5ms);
  EXPECT_TRUE(batch.events.empty());
  EXPECT_EQ(batch.last, 1U);
}

TEST(EventLog, BatchJsonCarriesThePayloadsAsTheyWereEmitted) {
  // An empty batch still carries its last number; names are escaped as JSON strings, while
  // payloads go in unchanged.
  EXPECT_EQ(event_batch_json({{}, 4}), R"({"events":[],"last":4})");
  const EventBatch batch{{{5, "scan-progress", R"({"phase":"importing"})"}, {6, "a\"b", "[1,2]"}},
                         6};
  EXPECT_EQ(event_batch_json(batch),
            R"({"events":[{"seq":5,"event":"scan-progress","payload":{"phase":"importing"}},)"
            R"({"seq":6,"event":"a\"b","payload":[1,2]}],"last":6})");
}

} // namespace
} // namespace corvella::host::testing
