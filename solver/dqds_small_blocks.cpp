#include "dqds_small_blocks.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "dqds_sweep.h"
#include "qd_array.h"

namespace {

// A block of the array's splits under way, with the blocks its own splits
// leave above it (rows lo..), stepped exactly as alone from its own state.
// A block's first shift is -dmin (begin_block leaves dmin <= 0), so nothing
// of one block's step memory reaches the next one's steps, and blocks may
// take their steps in any order.
struct lane {
  dqds_state s;
  dqds_counts k;
  std::int64_t left;   // steps left to its current block
  std::int64_t order;  // its place in the serial order
  int lo;
};
// Room for a lane, left unset until it is taken (the path is entered for
// every run of small blocks, often of one block).
union lane_room {
  lane l;
  lane_room() {}
};

// The counts of a lane that has ended (or failed), until those of all the
// lanes before it in the serial order are in; at most `ahead` wait.
struct ledger {
  std::int64_t iter, ndiv, nfail;
  bool done;
};
constexpr int ahead = 64;

// Blocks of similar rows overlap well, their branches alike from lane to
// lane; one among others of very different rows mispredicts and waits, and
// then the lanes cost more than they save (measured on the log-uniform
// matrices). So a block takes a lane where it and the two blocks before it
// have rows within 4/3 of each other; the others, and blocks of one or two
// rows (no transform), are stepped to their end at once.
constexpr int lane_rows_min = 3;
constexpr int lane_streak = 2;
inline bool alike(int a, int b) { return 4 * a >= 3 * b && 4 * b >= 3 * a; }

// The end of a step of the lane: its split scan, and the next block of its
// rows when the step ends one. Returns 0 while rows are left, -1 once all
// are done, else the failure (1, 2, 3 as dqds_small_blocks).
inline int after_step(double* z, int n, lane& l, std::int64_t& pass, std::int64_t npass,
                      std::int64_t per_row) {
  dqds_state& s = l.s;
  if (--l.left == 0) return 2;
  s.pp = 1 - s.pp;
  if (s.pp == 0 && qd_split_due(z, s.i0, s.n0, s.sigma, s.qmax))
    qd_split(z, s.i0, s.n0, s.sigma, s.qmax);
  if (s.i0 <= s.n0) return 0;
  if (s.n0 < l.lo) return -1;
  if (++pass > npass) return 3;
  if (!s.begin_block(z, n, l.lo)) return 1;
  l.left = per_row * (s.n0 - s.i0 + 1);
  return 0;
}

void add(dqds_counts& k, std::int64_t iter, std::int64_t ndiv, std::int64_t nfail) {
  k.iter += iter;
  k.ndiv += ndiv;
  k.nfail += nfail;
}

}  // namespace

int dqds_small_blocks(double* z, int n, int top, dqds_state& s, dqds_counts& k, int rows,
                      std::int64_t& pass, std::int64_t npass, dqds_stop_flag stop, int width,
                      std::int64_t per_row) {
  width = std::clamp(width, 1, dqds_small_width);
  lane_room room[dqds_small_width];
  lane* const lanes = &room[0].l;
  int live = 0;
  ledger led[ahead];
  std::int64_t claimed = 0, committed = 0;  // lanes taken; counts in k
  std::int64_t failed_at = std::numeric_limits<std::int64_t>::max();
  int failure = 0;
  dqds_state next = s;  // the block above the lanes' rows, begun
  bool more = true;     // ... and small
  int streak = 0, last_rows = 0;

  const auto commit = [&](std::int64_t upto) {
    for (; committed < upto && led[committed % ahead].done; ++committed) {
      const ledger& d = led[committed % ahead];
      add(k, d.iter, d.ndiv, d.nfail);
    }
  };
  const auto fail = [&](std::int64_t order, int f, const dqds_counts& c) {
    led[order % ahead] = {c.iter, c.ndiv, c.nfail, true};
    if (order < failed_at) {
      failed_at = order;
      failure = f;
    }
    more = false;
  };
  const auto ended = [&](const lane& l, int f) {
    if (f == -1) {
      led[l.order % ahead] = {l.k.iter, l.k.ndiv, l.k.nfail, true};
      commit(claimed);
    } else {
      fail(l.order, f, l.k);
    }
  };
  const auto stopped = [&] {
    if (stop == nullptr || !stop->load(std::memory_order_relaxed)) return false;
    commit(claimed);
    for (int i = 0; i < live; ++i) add(k, lanes[i].k.iter, lanes[i].k.ndiv, lanes[i].k.nfail);
    return true;
  };

  for (;;) {
    // Take the blocks above, in the serial order, into free lanes, or step
    // them to their end at once.
    while (more && live < width && claimed < committed + ahead - 1) {
      const int r = next.n0 - next.i0 + 1;
      lane& l = *new (&room[live++].l) lane{next, dqds_counts{}, per_row * r, claimed, next.i0};
      led[claimed++ % ahead].done = false;
      next.n0 = next.i0 - 1;
      if (next.n0 < top) {
        more = false;
      } else if (++pass > npass) {
        fail(claimed, 3, dqds_counts{});
      } else if (!next.begin_block(z, n, top)) {
        fail(claimed, 1, dqds_counts{});
      } else {
        more = next.n0 - next.i0 < rows;
      }
      streak = alike(r, last_rows) ? streak + 1 : 0;
      last_rows = r;
      if (width > 1 && r >= lane_rows_min && streak >= lane_streak) continue;

      // Alone; its counts go to k at once when all before it are in.
      const bool direct = committed == l.order;
      dqds_counts& c = direct ? k : l.k;
      int f;
      do {
        if (stopped()) return dqds_stopped;
        dqds_shifted_step(z, l.s, c, true);
        f = after_step(z, n, l, pass, npass, per_row);
      } while (f == 0);
      if (!direct) {
        ended(l, f);
      } else if (f == -1) {
        ++committed;
      } else {
        fail(l.order, f, dqds_counts{});
      }
      --live;
    }
    if (live == 0) break;
    if (stopped()) return dqds_stopped;

    // One step of every lane, the transforms at once. After a failure the
    // lanes later in the serial order stop and the earlier ones go on: the
    // first failure in that order is the one reported, with the counts of
    // the blocks before it.
    dqds_state* swept[dqds_small_width];
    int m = 0;
    for (int i = 0; i < live; ++i) {
      lane& l = lanes[i];
      if (l.order < failed_at && dqds_step_shift(z, l.s, true)) swept[m++] = &l.s;
    }
    if (m > 0) dqds_sweeps(z, swept, m);
    for (int i = 0; i < live; ++i) {
      lane& l = lanes[i];
      if (l.order >= failed_at || l.s.n0 < l.s.i0) continue;
      add(l.k, 1, l.s.n0 - l.s.i0 + 2, 0);
      dqds_step_settle(z, l.s, l.k);
    }
    // A lane that ends, fails or stops gives its place to the last one.
    for (int i = 0; i < live;) {
      lane& l = lanes[i];
      const int f = l.order < failed_at ? after_step(z, n, l, pass, npass, per_row) : 0;
      if (f == 0 && l.order < failed_at) {
        ++i;
        continue;
      }
      if (f != 0) ended(l, f);
      l = lanes[--live];
    }
  }
  if (failure != 0) {
    commit(failed_at + 1);
    return failure;
  }
  commit(claimed);
  s = next;
  return 0;
}
