// The values of a qd array gathered and sorted on several threads.
#pragma once

// qd_gather on up to `threads` threads, bit for bit: the values of chunks of
// rows sorted side by side, then merged in pairs, into z(1..n). Needs 2n
// doubles of its own; where they cannot be had, n is small or a value is a
// NaN, it is qd_gather.
void qd_gather_parallel(double* z, int n, int threads);
