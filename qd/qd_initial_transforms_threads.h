// The two initial transforms of a large matrix across threads, bit for bit
// those on one thread (qd_initial_transforms).
//
// Each pass is a recurrence over the rows that restarts at a split. Every
// thread starts its segment of a pass as if a split came before it and
// keeps its pivots, noting the couplings it marks; the calling thread then
// carries the exact pivot from the segment before into each segment,
// putting back what was marked and taking each row again, until its pivot
// equals the one kept, bit for bit: from there on the segment stands.
#pragma once

// Rows per thread at least.
inline constexpr int qd_initial_rows_per_thread = 16384;

// The transforms of rows i0..n0 on up to `threads` threads; false, having
// changed nothing, where the rows are too few for two threads or the room
// for the pivots cannot be had.
bool qd_initial_transforms_threads(double* z, int i0, int n0, int threads);
