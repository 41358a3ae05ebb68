// The body of the shifted transform (dqds_sweep.h) of a large block across
// threads, bit for bit the transform on one thread.
//
// The pivot recurrence d -> d q / (d + e) - tau forgets where it started:
// two chains that meet a row with the same pivot agree from there on, and
// chains from different starts soon meet (a coupling below half an ulp of the
// pivot maps every pivot to nearly the next q). So each thread takes a
// segment of the rows from a start of its own, keeping every pivot; then the
// calling thread carries the exact pivot from the segment above into each
// segment until it equals the one kept, bit for bit, and the rest of the
// segment stands, its minima those the thread kept by chunks of rows.
#pragma once

#include <vector>

#include "fork_join.h"
#include "huge_array.h"

// Rows per thread at least: below them a wake-up costs more than it saves.
inline constexpr int dqds_sweep_rows_per_thread = 8192;

// When a segment's rows and those the exact pivots took to meet the kept
// ones make more than dqds_sweep_late_num / dqds_sweep_late_den of the
// block's (the calling thread's path, against one thread's), the next
// dqds_sweep_skip transforms run on one thread, twice as many after each
// such transform in a row, up to dqds_sweep_skip_most.
inline constexpr int dqds_sweep_late_num = 3;
inline constexpr int dqds_sweep_late_den = 4;
inline constexpr int dqds_sweep_skip = 64;
inline constexpr int dqds_sweep_skip_most = 4096;

// The team of threads of a block's transforms and their scratch.
struct dqds_sweep_team {
  explicit dqds_sweep_team(int threads) : team(threads), parts(std::size_t(team.size())) {}

  // The minima of a chunk of a segment's rows: of the pivots and the new e,
  // each from +inf, and whether a NaN is among them.
  struct minima {
    double low, elow;
    bool nan, enan;
  };
  fork_join team;
  std::vector<double> parts;  // the smallest quotient each segment saw
  huge_array pivots;
  std::vector<minima> chunks;
  int width = 0;  // threads the next transform may use (0: the whole team)
  int skip = 0;   // transforms left to take on one thread
  int next_skip = dqds_sweep_skip;
};

// The body rows i0..n0-3 of the plain transform of parity pp (zero: the
// zero-shift form) on the team: writes their qhat and ehat, and returns the
// last pivot d and the minima mn (from the first pivot q_i0 - tau on) and
// emin (from q_(i0+1) on) as the transform on one thread leaves them. Returns
// false, having changed nothing that the transform on one thread does not
// write again, where the block is too small for two threads, the scratch
// cannot be had, or a quotient may have underflowed (the safe form is then
// the one thread's).
bool dqds_sweep_body_threads(dqds_sweep_team& t, int pp, bool zero, int i0, int n0, double* z,
                             double tau, double dthresh, double& d, double& mn, double& emin);
