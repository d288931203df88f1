// Unpaced bursts against the relay: every phone tapping all its applause at once, one phone
// flooding thousands of frames, and pairs of small announcements 20 ms apart. Each run starts a
// relay of its own with a host and `phones` named phones.
#pragma once

#include <cstddef>

namespace corvella::relay::bench {

struct BurstFigures {
  int phones = 0;
  // every phone taps `storm_taps` times at once
  int storm_taps = 0;
  long storm_host = 0, storm_host_expected = 0; // the host's "applause_received"
  long storm_delivered = 0, storm_expected = 0; // "applause_count" frames at the phones
  long storm_out_of_order = 0;                  // counts that did not follow the one before
  double storm_drain_ms = -1;                   // first tap to the last delivery
  // one phone sends `flood_frames` taps at once
  int flood_frames = 0;
  long flood_host = 0, flood_host_expected = 0;
  long flood_delivered = 0, flood_expected = 0;
  double flood_drain_ms = -1;
  int cut = 0; // connections the relay closed, host included
  // second of two announcements 20 ms apart: host send to the first / last phone's receipt
  double second_first_p50_ms = -1, second_first_max_ms = -1;
  double second_last_p50_ms = -1, second_last_max_ms = -1;
};

BurstFigures run_bursts(int phones, std::size_t server_threads, std::size_t client_threads);

void print(const BurstFigures& f);

} // namespace corvella::relay::bench
