// The schedule of the three specified solvers: a window attempt with bound rk
// every fixed_interval steps on blocks of more than 2 rk rows; in the dqd
// variant zero-shift steps on those blocks, except the first step after an
// attempt, a split or a new block. The answers dqds_iterate asks for.
#pragma once

#include <algorithm>
#include <cstdint>

#include "aggdef.h"
#include "core_variant.h"
#include "dqds_state.h"
#include "solver_lines.h"
#include "window_search.h"

class fixed_schedule {
 public:
  // Steps between window attempts, as the method was specified and measured.
  static constexpr int fixed_interval = 300;

  // v: one of the three specified variants; rk: window bound; rk0: smallest
  // window of the SVD-based strategy.
  fixed_schedule(core_variant v, int rk, int rk0)
      : v_(v),
        rk_(rk),
        strategy_(v == core_variant::aggdef1_dqds ? aggdef1 : aggdef3i),
        min_rows_(v == core_variant::aggdef1_dqds ? rk0 : 1) {}

  // The classic routines of the dqds-based variants say so when they reverse.
  void reversed(double first, double last) const {
    if (v_ != core_variant::aggdef1_dqds) solver_line("Reverse!", first, last);
  }
  void new_block(const dqds_state&) { ri_ = 0; }
  // Blocks of at most 2 rk rows get neither windows nor zero-shift steps.
  int small_rows() const { return 2 * rk_; }

  // Zero-shift steps: in the dqd variant, on blocks of more than 2 rk rows
  // that carry a shift, never first after an attempt, a split or a new block.
  bool zero_shift(const dqds_state& s) const {
    return v_ == core_variant::aggdef2_dqd && ri_ != 0 && zero_block(s);
  }
  // At most to the next window point (a step that leaves pp = 0 with more
  // than fixed_interval - 1 steps since the last attempt), at most limit.
  std::int64_t zero_budget(const dqds_state& s, std::int64_t limit) const {
    // Step k of the run (from 0) leaves pp = 0 when k is even from pp = 1
    // or odd from pp = 0.
    int k = std::max(0, fixed_interval - 1 - ri_);
    if ((k % 2 == 0) != (pp_of(s) == 1)) ++k;
    return std::min<std::int64_t>(limit, k + 1);
  }
  // In flight, the next step follows unless a window point or the step
  // choice comes between.
  bool in_flight_next(const dqds_state& s, int pp_next) const {
    if (pp_next == 0 && ri_ + 1 >= fixed_interval && s.n0 - s.i0 + 1 > 2 * rk_) return false;
    return zero_block(s);
  }
  void stepped(int /*dropped*/, std::int64_t /*divisions*/) { ri_ += 1; }

  bool scan_now(const dqds_state&) const { return true; }
  void scanned(bool split, const dqds_state&) {
    if (split) ri_ = 0;
  }

  // The window bound of an attempt now, 0 for none.
  int window(const dqds_state& s) {
    if (ri_ < fixed_interval || s.n0 - s.i0 + 1 <= 2 * rk_) return 0;
    if (s.n0 < window_rows_min + 1) {
      ri_ = 0;
      return 0;
    }
    return rk_;
  }
  window_counts deflate(double* z, int n, int n0, double sigma, int rows) const {
    return strategy_(z, n, n0, sigma, min_rows_, rows);
  }
  bool single_ratio() const { return v_ == core_variant::aggdef1_dqds; }
  // Many values at once: the rows above them too, on blocks reaching below
  // row 3 rk.
  bool room_above(const dqds_state& s, int /*values*/, int /*w*/) const { return 3 * rk_ < s.n0; }
  void attempted(const window_attempt&) { ri_ = 0; }

 private:
  bool zero_block(const dqds_state& s) const { return s.sigma != 0.0 && s.n0 - s.i0 >= 2 * rk_; }
  // The parity the first step of a run reads (2 becomes 0 after its checks).
  static int pp_of(const dqds_state& s) { return s.pp == 2 ? 0 : s.pp; }

  core_variant v_;
  int rk_;
  window_strategy strategy_;  // SVD-based for aggdef1, else dqds-based
  int min_rows_;              // smallest window the strategy deflates
  int ri_ = 0;  // steps since the last attempt, split or block start
};
