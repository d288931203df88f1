// The relay bench's verdict: every goal a row prints is checked here, under the name the row
// prints it with, and the run is complete only when each of them held. A figure printed without
// a goal is a note and takes no part in it.
#pragma once

#include <fmt/format.h>
#include <string>
#include <vector>

namespace corvella::relay::bench {

class Verdict {
public:
  // Records whether `goal` held; returns `held`.
  bool check(std::string goal, bool held) {
    ++checked_;
    if (!held) {
      missed_.push_back(std::move(goal));
    }
    return held;
  }

  // Prints "relay complete: yes", or "NO" with every goal that did not hold; returns the exit
  // code of the program (0 when complete, 2 when not).
  int report() const {
    fmt::print("  relay complete: {} ({} of {} goals held)\n", missed_.empty() ? "yes" : "NO",
               checked_ - static_cast<int>(missed_.size()), checked_);
    for (const auto& goal : missed_) {
      fmt::print("    missed: {}\n", goal);
    }
    return missed_.empty() ? 0 : 2;
  }

private:
  int checked_ = 0;
  std::vector<std::string> missed_;
};

} // namespace corvella::relay::bench
