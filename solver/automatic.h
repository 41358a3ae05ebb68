// The automatic core (dlasqa2 in aedqds.h) with its counts as a struct.
#pragma once

#include <cstdint>
#include <vector>

#include "aedqds/history.hpp"

struct automatic_stats {
  std::int64_t iter = 0;        // steps, the two initial transforms included
  std::int64_t ndiv = 0;        // divisions
  std::int64_t nfail = 0;       // failed shifts
  std::int64_t ndef = 0;        // window deflation calls
  std::int64_t nele = 0;        // values deflated by them
  std::int64_t ngiv = 0;        // their spike-chasing steps
  std::int64_t zero_steps = 0;  // zero-shift steps among the steps
  double adf_time = 0.0;        // processor seconds in window deflation
};

// Eigenvalues of the qd array z (layouts as for the other cores: entry
// layout in, values in decreasing order and the statistics slots out);
// needs z of 4n + 4 max(floor(sqrt(n)) + 1, 11). stats may be null; it is
// written only when the iteration completes (not for orders up to 2, a
// diagonal matrix or a failure). history, when not null, receives the
// convergence history (aedqds/history.hpp), appended to it.
void automatic_core(const int& n, double* z, int& info, double& adf_time,
                    automatic_stats* stats, std::vector<aedqds::history_point>* history);
