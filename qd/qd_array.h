// The pieces of the dqds iteration that the cores and the window copy of the
// dqds-based deflation share. z is a qd array with four entries per row (row
// k: q at z(4k-3+pp), e at z(4k-1+pp) in parity pp); positions are 1-based.
#pragma once

#include <cstdint>

// Spreads the entry layout z(2k-1) = q_k, z(2k) = e_k (k = 1..n) into four
// entries per row, the data in parity 0 and zeros in parity 1.
void qd_spread(double* z, const int& n);

// Reverses the order of rows i0..n0 in parity 0.
void qd_reverse(double* z, const int& i0, const int& n0);

// Two dqd transforms of rows i0..n0, from parity 0 and back, that mark each
// negligible coupling with -0.0 as a split.
void qd_initial_transforms(double* z, const int& i0, const int& n0);

// The set-up of an iteration on the entry layout of order n: spread, reversed
// when the last q is the larger by qd_reverse_ratio (returns whether it was,
// with the first and last q before the reversal in ends), the two initial
// transforms (on up to `threads` threads for a large matrix, with the same
// results).
bool qd_begin(double* z, const int& n, double ends[2], int threads = 1);

// The last unreduced block above row n0, none of it above row top: returns
// its first row, with the smallest q and largest e of its trailing rows and
// its largest q + e. Rows above top are not read.
int qd_find_block(const double* z, const int& n0, double& qmin, double& qmax, double& emax,
                  int top = 1);

// Reverses the order of rows i0..n0 in both parities.
void qd_reverse_both(double* z, const int& i0, const int& n0);

// Reverses rows i0..n0 in both parities when the smallest pivot lies near the
// top; returns whether it did.
bool qd_flip(double* z, const int& i0, const int& n0);

// The last unreduced block above row n0 (none of it above row top), made
// ready for its steps: returns its first row, with its parity pp (2 when
// flipped), the first step's dmin and its largest q + e in qmax.
int qd_block_start(double* z, const int& n0, int& pp, double& dmin, double& qmax, int top = 1);

// After a transform into parity 0: marks every negligible coupling of rows
// i0..n0-3 with -sigma, moves i0 below the last one, keeps the block minima
// in the e slots of row n0 and the block's largest q in qmax.
void qd_split(double* z, int& i0, const int& n0, const double& sigma, double& qmax);

// Whether rows i0..n0 (in parity 0) are more than three and their bottom
// coupling has become negligible: the occasion for qd_split.
bool qd_split_due(const double* z, const int& i0, const int& n0, const double& sigma,
                  const double& qmax);

// The eigenvalues, left in the q slots of parity 0, gathered into z(1..n) in
// decreasing order (NaNs last).
void qd_gather(double* z, const int& n);

// The order of qd_gather, a strict weak order: decreasing, NaNs last.
inline bool qd_sorts_before(double a, double b) { return a > b || (b != b && a == a); }

// After the values are gathered into z(1..n) and sorted: the statistics slots
// z(2n+1..2n+6): trace, sum of the values, steps, divisions / n^2, failed
// shifts in percent, values deflated early.
void qd_write_slots(double* z, const int& n, const double& trace, std::int64_t iter,
                    std::int64_t ndiv, std::int64_t nfail, std::int64_t nele);
