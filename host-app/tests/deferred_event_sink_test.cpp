/*
 * Checks that DeferredEventSink discards events emitted before attach, and passes later ones to
 * the attached target in emit order, with their names and payloads unchanged.
 */
#include "corvella/host/platform/deferred_event_sink.h"

#include "fakes/recording_event_sink.h"

#include <gtest/gtest.h>

namespace corvella::host::testing {
namespace {

TEST(DeferredEventSinkTest, DropsEventsUntilATargetIsAttachedAndForwardsThemAfter) {
  DeferredEventSink sink;
  sink.emit("rotation-changed", "null");
  RecordingEventSink target;
  sink.attach(target);
  EXPECT_TRUE(target.events().empty()) << "an event before the target is gone";
  sink.emit("rotation-changed", "null");
  sink.emit("scan-progress", R"({"found":1})");
  EXPECT_EQ(target.events(), (std::vector<RecordedEvent>{{"rotation-changed", "null"},
                                                         {"scan-progress", R"({"found":1})"}}));
}

} // namespace
} // namespace corvella::host::testing
