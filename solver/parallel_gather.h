// The values of a qd array gathered and sorted on several threads.
#pragma once

// qd_gather on up to `threads` threads: the values of chunks of rows sorted
// side by side, then merged in pairs, into z(1..n), in the order qd_gather
// leaves them (but that values comparing equal, +0 and -0, may change
// places). Needs 2n doubles of its own; where they cannot be had, or n is
// small, it is qd_gather.
void qd_gather_parallel(double* z, int n, int threads);
