// The schedule of the automatic method: on large blocks, epochs of zero-shift
// steps (several in flight) each closed by a large window, while they deflate
// anything; on the others shifted dqds with window attempts whose interval and
// size adapt to what the windows find. The answers dqds_iterate asks for.
//
// The decisions use counts only (divisions, rows, values found), never the
// clock, so a matrix always gives the same values bit for bit. They are taken
// per block, from the block's own order and what it has deflated: a block
// begins (and a split begins the block below it) as a matrix of its order
// would, so a block of 500 rows in a matrix of 50000 is served as a matrix
// of 500.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "aggdef.h"
#include "dqds_small_blocks.h"
#include "dqds_state.h"
#include "window_search.h"

class adaptive_schedule {
 public:
  // The split scan runs over the whole block each time the bottom coupling
  // has become negligible; on large blocks that rarely split that is a tenth
  // of the time. On blocks of more than split_backoff_rows rows it runs at
  // every split_every-th such occasion, doubling (up to split_every_max)
  // after scans that found no split and back to 1 after one that did and at
  // a new block. (On smaller blocks a missed split costs more than the scans
  // it saves.)
  static constexpr int split_every_max = 16;
  static constexpr int split_backoff_rows = 3000;
  // Steps between window attempts in the shifted mode: halved after an
  // attempt whose values paid window_payoff times its cost, doubled after one
  // that did not.
  static constexpr int interval_min = 8;
  static constexpr int interval_max = 1024;
  static constexpr int interval_start = 32;
  static constexpr double window_payoff = 4.0;
  // Window bound: at least 10, at most floor(sqrt(m)) for a block of m rows
  // (so the scratch of order n always suffices); doubled when an
  // attempt deflated half the window, halved when it deflated less than an
  // eighth. A bound w gives windows of 11 to w + 1 rows, so the scratch is
  // at most that of the dqd variant, 4 max(floor(sqrt(n)) + 1, 11).
  static constexpr int window_min = window_rows_min - 1;
  // Attempts need a block of two windows and block_margin rows more (the
  // window's first rows, which the readiness test reads, and the row above).
  static constexpr int block_margin = window_rows_min + 1;
  // Cost of a window attempt in divisions per window row and value tested
  // (measured: the window's own dqds, the shifted copies and the chase).
  static constexpr double window_cost = 8.0;
  // Zero-shift epochs, on blocks that hold two of the largest windows: a
  // shifted step, then zero_steps zero-shift steps (several in flight), then
  // an attempt with the largest window. With the steps in flight a zero-shift
  // division costs about a quarter of a shifted one (1.8 ns a row against
  // 6.7 ns one transform at a time), and the windows catch what the
  // zero-shift steps bring down: on every matrix measured the epochs beat the
  // shifted mode. After zero_fruitless epochs in a row that deflated nothing
  // at all (neither their steps nor their windows) the block goes to the
  // shifted mode for zero_rest m^2 divisions, doubled each time, before
  // epochs resume (the first epochs of a block often find nothing yet).
  static constexpr int zero_steps = 100;
  static constexpr int zero_fruitless = 32;
  static constexpr double zero_rest = 0.01;

  // No windows and no zero-shift steps on blocks of at most dqds_small_rows
  // rows: there a block's shifted steps cost less than the epochs and
  // windows would (measured on blocks of ramps: epochs cost up to 1.35 of
  // the shifted steps on 33 to 56 rows, and pay from about 64 on).
  static constexpr int small_rows() { return dqds_small_rows; }

  void reversed(double, double) const {}
  void new_block(const dqds_state& s) {
    begin(s);
    pending_ = 0;
    small_ = s.n0 - s.i0 < small_rows();
  }

  // Zero-shift steps inside an epoch, but its first.
  bool zero_shift(const dqds_state& s) const { return zero_ && !fresh_ && zero_block(s); }
  // Up to the epoch's window attempt.
  std::int64_t zero_budget(const dqds_state&, std::int64_t limit) const {
    return std::min<std::int64_t>(std::max(zero_steps - ri_, 1), limit);
  }
  // Inside an epoch the step choice is all that comes between two steps.
  bool in_flight_next(const dqds_state& s, int /*pp_next*/) const { return zero_block(s); }
  // A step removed `dropped` rows with `divisions` divisions.
  void stepped(int dropped, std::int64_t divisions) {
    if (!zero_) rest_left_ -= double(divisions);
    fresh_ = false;
    // Rows the step removed, less those a window had already deflated.
    const int known = std::min(dropped, pending_);
    pending_ -= known;
    vals_ += dropped - known;
    ri_ += 1;
  }

  bool scan_now(const dqds_state& s) {
    return s.n0 - s.i0 < split_backoff_rows || ++split_due_ >= split_every_;
  }
  void scanned(bool split, const dqds_state& s) {
    split_due_ = 0;
    split_every_ = std::min(split_every_max, 2 * split_every_);
    if (split) begin(s);
  }

  // The window bound of an attempt now, 0 for none: when the interval has
  // passed, or a zero-shift epoch has ended, on blocks that hold two windows.
  int window(const dqds_state& s) {
    w_ = zero_ ? cap_ : window_;
    m_ = s.n0 - s.i0 + 1;
    if (m_ <= 2 * w_ + block_margin || small_ || s.n0 < 2 * block_margin) {
      zero_ = false;
      return 0;
    }
    if (!zero_ && rest_left_ <= 0.0) {
      // A zero-shift epoch begins here.
      vals_ = 0;
      zero_ = true;
      ri_ = 0;
      return 0;
    }
    return ri_ < (zero_ ? zero_steps : interval_) ? 0 : w_;
  }
  window_counts deflate(double* z, int n, int n0, double sigma, int rows) const {
    return work_ != nullptr ? aggdef3i_scratch(z, work_, n0, sigma, 1, rows)
                            : aggdef3i(z, n, n0, sigma, 1, rows);
  }
  // The window scratch after 4n of an array of order n: windows of up to
  // floor(sqrt(n)) + 1 rows, none on orders that hold no two windows.
  static std::size_t scratch_size(int n) {
    if (n <= 2 * window_min + block_margin) return 0;
    return 4 * std::size_t(std::max(int(std::sqrt(double(n))) + 1, window_rows_min));
  }
  // The window scratch, scratch_size(n) doubles, of a schedule that runs
  // blocks beside others on the same array (null: z after 4n).
  void use_scratch(double* work) { work_ = work; }
  bool single_ratio() const { return false; }
  // Many values at once: the rows above them too, while two windows fit.
  bool room_above(const dqds_state& s, int values, int w) const {
    return s.n0 - values - s.i0 + 1 > 2 * w + block_margin;
  }
  void attempted(const window_attempt& a) {
    vals_ += a.values;
    pending_ += a.values;
    if (zero_) {
      // Zero-shift epochs go on while they deflate anything at all.
      fruitless_ = vals_ == 0 ? fruitless_ + 1 : 0;
      if (fruitless_ >= zero_fruitless) {
        fruitless_ = 0;
        zero_ = false;
        rest_ = std::max(2.0 * rest_, zero_rest * m2_);
        rest_left_ = rest_;
      }
    } else {
      // Attempt more often while attempts pay, less often when they do not.
      const double cost = window_cost * double(a.work);
      if (a.values > 0 && double(a.values) * m_ >= window_payoff * cost) {
        interval_ = std::max(interval_min, interval_ / 2);
      } else {
        interval_ = std::min(interval_max, interval_ * 2);
      }
      // Larger windows while they fill, smaller when they find little.
      if (a.ready) {
        if (2 * a.values >= w_) {
          window_ = std::min(cap_, 2 * window_);
        } else if (8 * a.values < w_) {
          window_ = std::max(window_min, window_ / 2);
        }
      }
    }
    vals_ = 0;
    ri_ = 0;
    fresh_ = true;
  }

 private:
  // Every rule starts afresh for the block s.i0..s.n0 (the values a window
  // deflated at its bottom stay pending).
  void begin(const dqds_state& s) {
    const int m = s.n0 - s.i0 + 1;
    cap_ = std::max(window_min, int(std::sqrt(double(std::max(m, 0)))));
    m2_ = double(m) * double(m);
    interval_ = interval_start;
    window_ = window_min;
    zero_ = false;
    fresh_ = true;
    ri_ = 0;
    fruitless_ = 0;
    rest_ = 0.0;
    rest_left_ = 0.0;
    vals_ = 0;
    split_every_ = 1;
    split_due_ = 0;
  }

  // Epochs need a shift and a block of two of the largest windows.
  bool zero_block(const dqds_state& s) const {
    return s.sigma != 0.0 && s.n0 - s.i0 + 1 > 2 * cap_ + block_margin;
  }

  bool small_ = false;    // the block began with at most small_rows() rows
  int cap_ = window_min;  // largest window bound of the block
  double m2_ = 0.0;       // the block's order squared, the unit of the shifted rest
  int interval_ = interval_start;
  int window_ = window_min;  // shifted-mode window bound
  bool zero_ = false;        // in a zero-shift epoch
  bool fresh_ = true;        // the next step is a shifted one
  int ri_ = 0;               // steps since the last attempt, split or block start
  int fruitless_ = 0;        // epochs in a row that deflated nothing
  double rest_ = 0.0;        // shifted work after fruitless epochs
  double rest_left_ = 0.0;   // of which still to go before epochs resume
  std::int64_t vals_ = 0;    // values deflated in the current epoch, since the last attempt
  int pending_ = 0;          // values a window deflated that the steps have yet to remove
  int split_every_ = 1;      // scan at every split_every-th occasion
  int split_due_ = 0;        // occasions since the last scan
  int w_ = 0, m_ = 0;        // bound and block rows of the attempt under way
  double* work_ = nullptr;   // window scratch, null: the array's own
};
