// One window attempt at the bottom of the active block: the readiness test,
// the window's rows, and the deflation repeated up the block while it finds
// many values at once. The schedule supplies the strategy and the room it
// leaves above; the counts go to the iteration's totals.
#pragma once

#include <cstdint>

#include "aggdef.h"
#include "dqds_state.h"

// Rows of a window: at least window_rows_min, the readiness test reading the
// ten above the last; a window also needs the row above it.
inline constexpr int window_rows_min = 11;

// A window that deflated more than window_regrow values at once is tried
// again on the rows above them (the values are still at the bottom).
inline constexpr int window_regrow = 2;

// What one attempt found: whether the block was ready, the values deflated,
// and the rows the strategy examined, each weighed by the values it tested
// (rows times values + 2, summed: the attempt's cost in units of a row).
struct window_attempt {
  bool ready = false;
  int values = 0;
  std::int64_t work = 0;
};

// Readiness: no coupling above its q in rows n0-10 .. n0-2.
bool window_ready(const double* z, int n0);

// The window's rows: the bottom rows until the e/q ratios multiply below
// eps^2 or a coupling exceeds its q, from window_rows_min to bound + 1.
// single: the product is kept in single precision (the SVD-based strategy's
// window, as it was measured).
int window_rows(const double* z, int n0, int bound, bool single);

// The attempt with window bound w on the block of s; s.n0 is as before on
// return. Schedule: window_counts deflate(z, n, n0, sigma, rows) const, bool
// single_ratio() const, bool room_above(s, values, w) const.
template <class Schedule>
window_attempt window_search(double* z, int n, dqds_state& s, int w, const Schedule& sched,
                             dqds_counts& c) {
  window_attempt a;
  a.ready = window_ready(z, s.n0);
  if (!a.ready) return a;
  const int n0 = s.n0;
  for (;;) {
    const int rows = window_rows(z, s.n0, w, sched.single_ratio());
    // The window and the row above it must lie in the active block: rows
    // above i0 belong to blocks with other shifts, and i0 - 1 carries their
    // split mark. Repeated calls walk n0 upwards.
    if (s.n0 - rows < s.i0) break;
    const window_counts got = sched.deflate(z, n, s.n0, s.sigma, rows);
    c.ndef += got.calls;
    c.nele += got.values;
    c.ngiv += got.rotations;
    c.svd_time += got.svd_time;
    a.values += got.values;
    a.work += std::int64_t(rows) * (got.values + 2);
    if (got.values > window_regrow && sched.room_above(s, got.values, w)) {
      s.n0 -= got.values;
    } else {
      break;
    }
  }
  s.n0 = n0;
  return a;
}
