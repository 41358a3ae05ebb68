// One differential qd transform with shift (dqds): the transform of the
// shifted step.
//
// z is a qd array with four entries per row (row k: q_k at z(4k-3+p), e_k at
// z(4k-1+p) in parity p). A transform of rows i0..n0 with shift tau reads
// parity pp and writes parity 1-pp:
//   qhat_k = d_k + e_k,  ehat_k = e_k q_{k+1} / qhat_k,  d_{k+1} = d_k q_{k+1} / qhat_k - tau,
// starting from d_i0 = q_i0 - tau and ending with qhat_n0 = d_n0.
//
// It gives, bit for bit, what LAPACK's dlasq5 gives in IEEE arithmetic,
// except where dlasq5 loses a result to underflow although the result is
// representable. dlasq5 forms d_{k+1} as d_k (q_{k+1} / qhat_k) in the body
// and as q_{k+1} (d_k / qhat_k) in the last two rows; a tiny q or d meeting a
// large qhat makes that quotient subnormal or zero, and with it the pivot
// that decides a small eigenvalue. Where the quotient falls below the
// smallest normal number, the product is formed the other way round, with
// the other quotient, which then carries the full precision.
#pragma once

struct dqds_state;
struct dqds_sweep_team;

// The transform of rows i0..n0 (nothing for fewer than three rows). tau is
// set to 0 when it is below half of eps (sigma + tau); a zero shift then sets
// every pivot of the body below eps sigma to 0. Returns the smallest pivot
// dmin, the smallest without the last (dmin1) and without the last two
// (dmin2), and the last three pivots dn, dnm1, dnm2; the smallest new e of the
// body goes to the e slot of row n0 in parity pp. With a team
// (dqds_sweep_threads.h) a large block's body runs across its threads, with
// the same results.
void dqds_sweep(const int& i0, const int& n0, double* z, const int& pp, double& tau,
                const double& sigma, double& dmin, double& dmin1, double& dmin2, double& dn,
                double& dnm1, double& dnm2, dqds_sweep_team* team = nullptr);

// Transforms of count (1..4) blocks at once, of the blocks of s[0..count-1]
// (each of three rows or more, on its state's parity, shift tau and sigma,
// results into its state), row by row in turn: their chains of divisions
// are independent, so the divider overlaps them. Each is dqds_sweep's, bit
// for bit.
void dqds_sweeps(double* z, dqds_state* const* s, int count);
