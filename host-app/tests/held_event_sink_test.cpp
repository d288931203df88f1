/*
 * Checks HeldEventSink: events are held until release and then forwarded in order, pass straight
 * through once released, are discarded by drop, and are capped at kMostHeld with the newest kept.
 */
#include "corvella/host/platform/held_event_sink.h"

#include "fakes/recording_event_sink.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace corvella::host::testing {
namespace {

TEST(HeldEventSinkTest, HoldsEventsUntilReleasedThenForwardsThemInOrder) {
  RecordingEventSink target;
  HeldEventSink sink(target);
  sink.emit("library-file-added", "1");
  sink.emit("library-watcher-error", "2");
  EXPECT_TRUE(target.events().empty());
  sink.release();
  sink.emit("library-file-added", "3");
  // A second release must not forward the first two events again, so the target ends with three
  // events.
  sink.release();
  EXPECT_EQ(target.events(), (std::vector<RecordedEvent>{{"library-file-added", "1"},
                                                         {"library-watcher-error", "2"},
                                                         {"library-file-added", "3"}}));
}

TEST(HeldEventSinkTest, ADroppedSinkForgetsWhatItHeldAndForwardsNothingMore) {
  // When not released first, the held event is lost at drop, which leaves 0 events; when released
  // first, the one already forwarded stays, which leaves 1.
  for (const bool released_first : {false, true}) {
    RecordingEventSink target;
    HeldEventSink sink(target);
    sink.emit("library-file-added", "held");
    if (released_first) {
      sink.release();
    }
    sink.drop();
    sink.emit("library-file-added", "after");
    sink.release();
    EXPECT_EQ(target.events().size(), released_first ? 1U : 0U) << released_first;
  }
}

TEST(HeldEventSinkTest, HoldingKeepsTheNewestEvents) {
  RecordingEventSink target;
  HeldEventSink sink(target);
  for (std::size_t i = 0; i < HeldEventSink::kMostHeld + 5; ++i) {
    sink.emit("library-file-added", fmt::format("{}", i));
  }
  sink.release();
  ASSERT_EQ(target.events().size(), HeldEventSink::kMostHeld);
  // Emitting kMostHeld+5 events numbered from 0 drops the five oldest (0 to 4), so "5" comes first
  // and kMostHeld+4 comes last.
  EXPECT_EQ(target.events().front().payload, "5");
  EXPECT_EQ(target.events().back().payload, fmt::format("{}", HeldEventSink::kMostHeld + 4));
}

} // namespace
} // namespace corvella::host::testing
