#include "dqds_small_blocks.h"

#include <atomic>

#include "qd_array.h"

int dqds_small_blocks(double* z, int n, int top, dqds_state& s, dqds_counts& k, int rows,
                      std::int64_t& pass, std::int64_t npass, dqds_stop_flag stop) {
  for (;;) {
    // The steps of dqds_iterate's inner loop, none of the schedule's.
    for (std::int64_t left = dqds_steps_per_row * (s.n0 - s.i0 + 1); s.i0 <= s.n0;) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return dqds_stopped;
      dqds_shifted_step(z, s, k, true);
      if (--left == 0) return 2;
      s.pp = 1 - s.pp;
      if (s.pp == 0 && qd_split_due(z, s.i0, s.n0, s.sigma, s.qmax))
        qd_split(z, s.i0, s.n0, s.sigma, s.qmax);
    }
    if (s.n0 < top) return 0;
    if (++pass > npass) return 3;
    if (!s.begin_block(z, n, top)) return 1;
    if (s.n0 - s.i0 >= rows) return 0;
  }
}
