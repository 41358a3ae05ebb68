// The dqds iteration with aggressive early deflation, once for every core:
// block by block from the bottom, steps (shifted, or zero-shift several in
// flight), the split scan, and window attempts at the bottom of the block.
// What varies between the cores is the Schedule, which answers:
//   reversed(first, last)          the set-up reversed the matrix
//   new_block(s)                   a new block begins
//   zero_shift(s)                  the next step is a zero-shift one
//   zero_budget(s, limit)          at most so many of them in one run
//   in_flight_next(s, pp_next)     the next may follow in flight (the split
//                                  test aside, which is the iteration's)
//   stepped(dropped, divisions)    a step is done and counted
//   scan_now(s), scanned(split, s) the bottom coupling is negligible: scan
//                                  the block for splits now?
//   window(s)                      the bound of a window attempt now, 0: none
//   deflate, single_ratio,         the window search's strategy and growth
//   room_above                     (window_search.h)
//   attempted(found)               the attempt is done
//   small_rows()                   blocks of at most so many rows get
//                                  shifted steps and split scans only
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "aedqds/history.hpp"
#include "core_prologue.h"
#include "cpu_clock.h"
#include "dlasq3z.h"
#include "dqd_pipeline.h"
#include "dqd_pipeline_threads.h"
#include "dqds_small_blocks.h"
#include "dqds_state.h"
#include "history_log.h"
#include "parallel_blocks.h"
#include "parallel_gather.h"
#include "qd_array.h"
#include "sweep_threads.h"
#include "team_choice.h"
#include "window_search.h"

// The iteration on the blocks of rows top..bottom of the qd array z of order
// n after its set-up, from the bottom block up: rows below bottom are done,
// e(top - 1) is a split, and no row outside top..bottom is read or written,
// so that blocks of one array can run side by side. Its counts are added to
// k, its history to hist; returns the status (info of dqds_iterate).
// threads > 1: the zero-shift steps of blocks of dqd_team_rows rows or more
// run across that many threads (the results are the same), joined before
// the return, at the runs where alone (when not null) says that nothing
// else is under way. split_off, when not null, is offered
// the rows above a split, top..i0 - 1, to be solved elsewhere (i0..n0 the
// block below it, which this run goes on with): when it takes them, this
// run ends at the split.
template <class Schedule>
int dqds_blocks(Schedule& sched, int n, double* zp, int top, int bottom, dqds_counts& k,
                history_log& hist, int in_flight, dqds_stop_flag stop, int threads,
                dqds_keep& kept, const dqds_split_off* split_off = nullptr,
                const dqds_alone* alone = nullptr) {
  dqds_state s;
  s.n0 = bottom;
  auto& keep = kept.rows;
  const std::size_t keep_size = dqd_keep_size(bottom - top + 1);
  bool& keep_failed = kept.failed;
  if (in_flight <= 1) keep_failed = true;
  // The steps across threads, where blocks may take them, with their room.
  const bool many = threads > 1 && bottom - top + 1 >= dqd_team_rows;
  const std::size_t team_keep_size = many ? dqd_team_keep_size(bottom - top + 1, threads) : 0;
  bool team_failed = false;
  std::optional<dqd_team> team;  // started at the first run it takes
  team_choice choice = many && alone != nullptr && alone->choice != nullptr
                           ? alone->choice->get() : team_choice{};
  // What it has learnt, for the range that takes the rows it splits off.
  const auto hand_on = [&] {
    if (many && alone != nullptr && alone->choice != nullptr) alone->choice->put(choice);
  };
  sweep_threads sweeps(many ? threads : 1);  // the shifted steps' team, when they take one

  // Counts the step just taken: its history point, and for the schedule the
  // rows it removed and its divisions.
  int n0_counted = 0;
  std::int64_t ndiv_counted = 0;
  const auto count = [&] {
    hist.steps(k.iter, s.n0);
    sched.stepped(n0_counted - s.n0, k.ndiv - ndiv_counted);
    n0_counted = s.n0;
    ndiv_counted = k.ndiv;
  };
  // Between two zero-shift steps in flight: the split test and the schedule.
  // A negligible coupling ends the run only where the schedule would scan
  // now; its answer is kept for the iteration, which does not ask again.
  struct gate final : step_gate {
    const double* z;
    Schedule& sched;
    dqds_counts& k;
    decltype(count)& counted;
    std::optional<bool> scan;  // the schedule's answer at the step that ended the run
    bool next(const dqds_state& st, int pp_next) override {
      scan.reset();
      if (pp_next == 0 && qd_split_due(z, st.i0, st.n0, st.sigma, st.qmax)) {
        scan = sched.scan_now(st);
        if (*scan) return false;
      }
      if (!sched.in_flight_next(st, pp_next)) return false;
      scan.reset();
      k.iter += 1;
      counted();
      return true;
    }
    gate(const double* z, Schedule& sc, dqds_counts& k, decltype(count)& c)
        : z(z), sched(sc), k(k), counted(c) {}
  } between{zp, sched, k, count};

  const std::int64_t npass = std::int64_t(bottom - top) + 2;
  for (std::int64_t iwhila = 1; iwhila <= npass; ++iwhila) {
    if (s.n0 < top) return 0;
    if (!s.begin_block(zp, n, top)) return 1;
    // Small blocks, several at once, up to the next large one.
    const int small = std::min(dqds_small_rows, sched.small_rows());
    if (hist.points == nullptr && s.n0 - s.i0 < small) {
      const int f = dqds_small_blocks(zp, n, top, s, k, small, iwhila, npass, stop);
      if (f != 0) return f;
      if (s.n0 < top) continue;
    }
    sched.new_block(s);

    const std::int64_t nbig = dqds_steps_per_row * (s.n0 - s.i0 + 1);
    std::int64_t iwhilb;
    for (iwhilb = 1; iwhilb <= nbig; ++iwhilb) {
      if (s.i0 > s.n0) break;
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return dqds_stopped;

      n0_counted = s.n0;
      ndiv_counted = k.ndiv;
      if (sched.zero_shift(s)) {
        // Several steps at once when nothing comes between them; each but
        // the last is counted by the gate.
        const double t3 = part_seconds();
        const int rows = s.n0 - s.i0 + 1;
        const bool share = many && !team_failed && rows >= dqd_team_rows &&
                           (alone == nullptr || (*alone)()) && choice.share();
        if (!keep_failed && share && keep.size() < team_keep_size) {
          try {
            keep.resize(team_keep_size);
          } catch (const std::bad_alloc&) {
            team_failed = true;  // the steps on one thread then
          }
        }
        if (!keep_failed && keep.size() < keep_size) {
          try {
            keep.resize(keep_size);
          } catch (const std::bad_alloc&) {
            keep_failed = true;
          }
        }
        const std::int64_t budget = sched.zero_budget(s, nbig - iwhilb + 1);
        double* const kept_rows = keep_failed ? nullptr : keep.data();
        const bool shared = share && !keep_failed && keep.size() >= team_keep_size;
        // The first run on the team starts its threads: not a measure of its pace.
        const bool first_shared = shared && !team;
        if (first_shared) team.emplace(threads);
        const double t_run = part_seconds();
        between.scan.reset();
        const int taken =
            shared ? team->zero_shift_steps(zp, s, k.ndiv, in_flight, budget, kept_rows, between)
                   : dqd_zero_shift_steps(zp, s, k.ndiv, in_flight, budget, kept_rows, between);
        const double seconds = part_seconds() - t3;
        if (many && rows >= dqd_team_rows && !first_shared)
          choice.measured(shared && team->last_shared(), part_seconds() - t_run, taken, rows);
        iwhilb += taken - 1;
        k.iter += 1;
        k.zero_steps += taken;
        k.dqd_time += seconds;
      } else {
        dqds_shifted_step(zp, s, k, false, sweeps.take(s, alone));
      }
      count();
      s.pp = 1 - s.pp;
      if (s.pp != 0) continue;

      // Split the block where a coupling has become negligible.
      const std::optional<bool> asked = std::exchange(between.scan, std::nullopt);
      if (qd_split_due(zp, s.i0, s.n0, s.sigma, s.qmax) && (asked ? *asked : sched.scan_now(s))) {
        const int i0 = s.i0;
        sweeps.split(zp, s, alone);
        sched.scanned(s.i0 != i0, s);
        if (s.i0 != i0) {
          if (split_off != nullptr) {
            hand_on();
            if ((*split_off)(top, s.i0 - 1, s.n0)) top = s.i0;
          }
          continue;
        }
      }

      // Window deflation, when the schedule says so.
      const int w = sched.window(s);
      if (w == 0) continue;
      const double t3 = part_seconds();
      const window_attempt a = window_search(zp, n, s, w, sched, k);
      if (a.ready) hist.window(k.iter, a.values);
      k.adf_time += part_seconds() - t3;
      sched.attempted(a);
    }
    if (iwhilb > nbig) return 2;
  }
  return 3;
}

// Eigenvalues of the qd array z of order n (entry layout in; values in
// decreasing order and the statistics slots out, as dlasq2 leaves them),
// with up to in_flight zero-shift steps at once. info: 0, an argument error
// (< 0) or a failure of the iteration (1: negative shift, 2: step limit of a
// block, 3: too many blocks), or dqds_stopped when *stop (if stop is not
// null) was set before a step. Returns whether the iteration began, the
// counts then in c (on a failure, as far as it got); orders up to 2, diagonal
// matrices and argument errors leave c as it was. history, when not null,
// receives the convergence history, appended to it. With threads > 1 a
// schedule that can run beside itself solves the blocks of a split matrix
// on up to that many threads (parallel_blocks.h); a matrix that does not
// split so takes the zero-shift steps of its large blocks across them
// (dqd_pipeline_threads.h); the results are the same.
template <class Schedule>
bool dqds_iterate(Schedule& sched, int n, double* zp, int& info, dqds_counts& c,
                  std::vector<aedqds::history_point>* history, int in_flight,
                  dqds_stop_flag stop = nullptr, int threads = 1) {
  double trace = 0.0;
  if (!core_prologue(n, zp, info, trace)) return false;

  double ends[2];
  if (qd_begin(zp, n, ends, threads)) sched.reversed(ends[0], ends[1]);
  dqds_counts k;
  k.iter = 2;  // the two initial transforms
  k.ndiv = 2 * std::int64_t(n - 1);
  const auto blocks = [&](Schedule& sc, int top, int bottom, dqds_counts& kc, history_log& h,
                          dqds_keep& kept, const dqds_split_off& split_off,
                          const dqds_alone& alone) {
    return dqds_blocks(sc, n, zp, top, bottom, kc, h, in_flight, stop, threads, kept, &split_off,
                       &alone);
  };
  info = parallel_blocks(sched, n, zp, k, history, threads, blocks);
  const bool parallel = info != parallel_blocks_declined;
  if (!parallel) {
    history_log hist{history, n};
    dqds_keep kept;
    info = dqds_blocks(sched, n, zp, 1, n, k, hist, in_flight, stop, threads, kept);
  }
  if (info == 0) {
    if (parallel) {
      qd_gather_parallel(zp, n, threads);
    } else {
      qd_gather(zp, n);
    }
    qd_write_slots(zp, n, trace, k.iter, k.ndiv, k.nfail, k.nele);
  }
  c = k;
  return true;
}
