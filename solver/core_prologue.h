// The start of a core, before any iteration: argument checks (reported as
// "DLASQ2" through xerbla), orders 1 and 2, the sums of q and e and the
// diagonal case. z is the qd array in its entry layout (z(2k-1) = q_k,
// z(2k) = e_k); positions are 1-based.
#pragma once

// Returns true when the matrix needs the iteration, with trace = sum of q and
// e; otherwise the work is done (z holds the result) or info reports the
// faulty entry.
bool core_prologue(const int& n, double* z, int& info, double& trace);
