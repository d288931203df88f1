// The host's announcements during an applause storm, against the relay and against the plain
// broadcast floor, each on a server of its own: N phones tap 20 times at once while the host sends
// 20 rotation updates, one every 0.25 s, and two phones that do not tap time each update from the
// host's send to their receipt.
#pragma once

#include <cstddef>

namespace corvella::relay::bench {

struct StormAnnouncementFigures {
  int phones = 0;
  int taps = 0;                     // per phone
  long delivered = 0, expected = 0; // updates at the two timing phones
  double p50_ms = -1, max_ms = -1;  // host send to a timing phone's receipt; a missing one is never
  long host_taps = 0, host_taps_expected = 0;
  int phones_full = 0; // tapping phones that ended at the full count (the floor: with every tap)
  int cut = 0;         // connections the server closed, host included
};

// `relay` false: the floor.
StormAnnouncementFigures run_storm_announcements(bool relay, int phones, std::size_t server_threads,
                                                 std::size_t client_threads);

} // namespace corvella::relay::bench
