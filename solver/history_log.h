// The convergence history of a core run as it is recorded, step by step.
#pragma once

#include <cstdint>
#include <vector>

#include "aedqds/history.hpp"

// The convergence history when one is asked for (points not null): a point
// at every drop of the active order below the last point and at every window
// attempt. Off, it costs one test of a null pointer per step.
struct history_log {
  std::vector<aedqds::history_point>* points;
  int last;  // active order of the last point

  void steps(std::int64_t iter, int n0) {
    if (points != nullptr && n0 < last) add(iter, last - n0, false);
  }
  // The deflated values sit at the bottom with zero couplings until the
  // following steps remove them; the point counts them off at once.
  void window(std::int64_t iter, std::int64_t deflated) {
    if (points != nullptr) add(iter, deflated, true);
  }
  void add(std::int64_t iter, std::int64_t deflated, bool window) {
    last -= int(deflated);
    points->push_back({iter, last, deflated, window});
  }
};
