// Small helpers shared by the rotation tests: readable fixed ids and a fixed clock.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/clock.h"
#include "corvella/support/time.h"

#include <chrono>
#include <fmt/format.h>
#include <string>

namespace corvella::rotation::fixtures {

// An id whose text ends in the given number, e.g. id<SingerId>(1) is 00000000-...-000000000001.
template <class IdT> IdT id(unsigned n) {
  return *IdT::parse(fmt::format("00000000-0000-4000-8000-{:012x}", n));
}

inline support::UtcTime at(std::string_view rfc3339) {
  return *support::parse_rfc3339(rfc3339);
}

inline const support::UtcTime kT0 = at("2024-05-01T20:00:00Z");

} // namespace corvella::rotation::fixtures

#include "corvella/rotation/entry_points.h"

#include <gtest/gtest.h>

namespace corvella::rotation::fixtures {

// A session with a fixed clock and a seeded random source, and short ways to fill it.
class EngineTest : public ::testing::Test {
protected:
  support::ManualClock clock_{kT0};
  support::SeededRandom random_{1234};
  Context ctx_{clock_, random_};
  Session session_ = new_session(ctx_);

  SingerId singer(std::string name) { return add_singer(session_, std::move(name), ctx_); }

  // Places a solo request for a fresh song; fails the test when refused.
  PlacementOutcome place(const SingerId& s) { return place(s, ctx_.new_id<SongId>()); }
  PlacementOutcome place(const SingerId& s, const SongId& song) {
    auto out = place_solo(session_, s, song, ctx_);
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out.value_or(PlacementOutcome{});
  }

  Request& request(const RequestId& id) { return *session_.get_request_mut(id); }
  Round& round(RoundNumber n) { return session_.rotation.rounds.at(n - 1); }

  // The request ids of a round's slots; a null id marks an empty slot.
  std::vector<std::optional<RequestId>> slots(RoundNumber n) {
    std::vector<std::optional<RequestId>> out;
    for (const RoundEntry& e : round(n).entries) {
      const auto* o = std::get_if<Occupied>(&e);
      out.push_back(o != nullptr ? std::optional(o->request_id) : std::nullopt);
    }
    return out;
  }

  void play_and_complete() {
    ASSERT_TRUE(start_playing(session_, ctx_));
    ASSERT_TRUE(complete_current(session_, ctx_));
  }
};

using Slots = std::vector<std::optional<RequestId>>;

} // namespace corvella::rotation::fixtures
