// What a dqds iteration keeps from one step to the next, what it counts, and
// its shifted step.
//
// The names follow LAPACK's dlasq2 and dlasq3 on purpose (i0, n0, pp, dmin,
// sigma, desig, qmax, ttype, dmin1, dmin2, dn, dn1, dn2, g, tau; iter, ndiv,
// nfail), so that the code reads side by side with LAPACK's.
#pragma once

#include <atomic>
#include <cstdint>

#include "lapack.h"

struct dqds_sweep_team;

// The step state: what dlasq3 reads and leaves for its next call.
struct dqds_state {
  int i0 = 1, n0 = 0;  // the active block, rows i0..n0
  int pp = 0;          // parity of its current values; 2 on a flipped block's first step
  double dmin = 0.0;   // smallest pivot of the last transform
  double sigma = 0.0, desig = 0.0;  // shift so far, sigma + desig in two parts
  double qmax = 0.0;                // largest q + e of the block
  // The shift strategy's memory (dlasq4): shift type, pivots and minima of
  // the last transform, damping g, and the shift tau of the last step.
  int ttype = 0;
  double dmin1 = 0.0, dmin2 = 0.0, dn = 0.0, dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;

  // The last unreduced block above row n0 of the array z of order n (none
  // of it above row top), made ready for its steps: its shift (the e slot
  // below it holds -sigma) and qd_block_start. Returns false when that
  // shift is negative.
  bool begin_block(double* z, int n, int top = 1);
  bool operator==(const dqds_state&) const = default;
};

// The counts of an iteration, in 64 bits (divisions pass 2^31 from order
// 40000 on), and its processor times.
struct dqds_counts {
  std::int64_t iter = 0;        // steps, the two initial transforms included
  std::int64_t ndiv = 0;        // divisions
  std::int64_t nfail = 0;       // failed shifts
  std::int64_t zero_steps = 0;  // zero-shift steps among the steps
  std::int64_t ndef = 0;        // window deflation calls
  std::int64_t nele = 0;        // values they deflated
  std::int64_t ngiv = 0;        // their rotations (spike-chasing steps)
  double svd_time = 0.0;        // seconds in the window SVDs
  double adf_time = 0.0;        // seconds in window deflation
  double dqd_time = 0.0;        // seconds in zero-shift steps
  double thread_seconds = 0.0;  // processor seconds of the threads a call started

  dqds_counts& operator+=(const dqds_counts& o) {
    iter += o.iter;
    ndiv += o.ndiv;
    nfail += o.nfail;
    zero_steps += o.zero_steps;
    ndef += o.ndef;
    nele += o.nele;
    ngiv += o.ngiv;
    svd_time += o.svd_time;
    adf_time += o.adf_time;
    dqd_time += o.dqd_time;
    thread_seconds += o.thread_seconds;
    return *this;
  }
};

// Steps allowed per row of a block before the iteration gives up (status 2):
// a hundred times dlasq2's limit, since a zero-shift step converges linearly
// and large blocks take many of them between splits.
inline constexpr std::int64_t dqds_steps_per_row = 10000;

// The status of an iteration that gave up because its caller's stop flag
// was set (dqds_iterate reads it before every step).
inline constexpr int dqds_stopped = 100;
using dqds_stop_flag = const std::atomic<bool>*;

// One shifted dqds step on the block: the bottom deflation checks, the
// shift from LAPACK's dlasq4 (or, with own_shift, from dqds_shift, which
// gives the same shifts inline), the transform dqds_sweep, retried with a
// smaller shift after a failure; its transforms (counted as steps),
// divisions and failures added to c. It gives, bit for bit, what LAPACK's
// dlasq3 gives, except where dlasq3's transform loses a representable pivot
// to underflow (dqds_sweep.h), and where dlasq3 would never return: a zero
// shift that fails is not retried but followed by the zero-shift transform.
// With a team, the transforms of a large block run across its threads.
void dqds_shifted_step(double* z, dqds_state& s, dqds_counts& c, bool own_shift = false,
                       dqds_sweep_team* team = nullptr);

// The shifted step in its parts, for transforms taken elsewhere (several at
// once): dqds_step_shift, the bottom checks and the shift, returns whether
// a transform follows (false: the block has emptied); that transform
// (dqds_sweep), counted; then dqds_step_settle, the retries after a failure
// and the shift added to sigma.
bool dqds_step_shift(double* z, dqds_state& s, bool own_shift);
void dqds_step_settle(double* z, dqds_state& s, dqds_counts& c);

// Adds the step's shift s.tau to the accumulated shift s.sigma + s.desig,
// desig keeping what the rounded sum sigma loses.
void dqds_add_shift(dqds_state& s);
