// The blocks of a split matrix solved side by side on a pool of threads,
// each range of blocks as the serial iteration solves it, with the same
// results bit for bit whatever the number of threads.
//
// A range begins from a fresh step state and a copy of the schedule as it
// stood before the first block, so nothing it computes depends on which
// thread runs it or when. The serial iteration carries the step state from
// block to block, but none of what it carries is read at a new block (its
// first shift is -dmin of the block's set-up, which resets the shift
// strategy's memory), and the schedules start afresh at every block, so it
// computes the same. The counts are summed and the history joined in the
// serial order (from the bottom up), each range's steps numbered after the
// ranges below it, as the serial run numbers them.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <vector>

#include "aedqds/history.hpp"
#include "block_pool.h"
#include "dqds_state.h"
#include "history_log.h"
#include "team_choice.h"
#include "uninitialized_allocator.h"

// What a run of blocks keeps between its zero-shift runs, one per thread:
// room for the steps in flight to keep their input, taken at the first run
// and never cleared (every step writes what it keeps before it is read back:
// a team's hundreds of MiB are touched first by the threads that keep into
// them); without it the steps are taken one at a time.
struct dqds_keep {
  std::vector<double, uninitialized_allocator<double>> rows;
  bool failed = false;
};

// Takes rows top..bottom that a run of blocks has split off above its block
// bottom + 1..n0, to solve them elsewhere; returns whether it did.
using dqds_split_off = std::function<bool(int top, int bottom, int n0)>;

// What a run of blocks on the pool knows of the others: called, whether it
// is the only one under way, none waiting (then it may share its zero-shift
// steps among the threads); lend(want) and give_back(k), the pool's threads
// that have nothing to do, for its transforms across threads.
struct dqds_alone {
  std::function<bool()> only;
  std::function<int(int)> lend;
  std::function<void(int)> give_back;
  team_choice_handoff* choice = nullptr;  // the team choice a range begins from
  bool operator()() const { return only(); }
};

// The status of parallel_blocks when it leaves the matrix to the serial run.
inline constexpr int parallel_blocks_declined = -1000000;

// Solves the blocks of the qd array z of order n after its set-up on up to
// `threads` threads, when the schedule can run beside itself (it takes its
// window scratch through use_scratch) and the matrix holds enough work; else
// changes nothing and returns parallel_blocks_declined. The ranges of blocks
// of the set-up's splits, and those of the rows a range splits off above
// its block later, go to a pool (block_pool.h), each range solved by
// blocks(schedule, top, bottom, counts, history_log, keep, split_off,
// alone).
// Adds the counts to k (and the helper threads' processor time to
// k.thread_seconds) and the history to *history (when not null); returns
// the status of the first range that failed, in the serial order, or 0.
template <class Schedule, class Blocks>
int parallel_blocks(const Schedule& sched, int n, double* z, dqds_counts& k,
                    std::vector<aedqds::history_point>* history, int threads,
                    const Blocks& blocks) {
  if constexpr (!requires(Schedule& s, double* p) { s.use_scratch(p); }) {
    return parallel_blocks_declined;
  } else {
    if (threads <= 1) return parallel_blocks_declined;
    const std::vector<block_range> ranges = block_ranges(z, 1, n);
    const int workers = block_pool_workers(ranges, threads);
    if (workers <= 1) return parallel_blocks_declined;

    struct record {
      dqds_counts counts;
      std::vector<aedqds::history_point> points;
    };
    using pool_type = block_pool<record>;
    pool_type pool(ranges);
    const std::size_t nw = std::size_t(workers);
    std::vector<dqds_keep> keep(nw);
    // Worker 0, the calling thread, uses the array's own window scratch; the
    // others take theirs at their first range.
    std::vector<std::vector<double>> scratch(nw);
    // Rows split off go to the pool when they and the block below them each
    // hold a range's worth of work; else the run keeps them (a thread
    // would wait for the other's, and the rows move to it for nothing).
    const dqds_split_off split_off = [&](int top, int bottom, int n0) {
      if (block_cost(n0 - bottom) < block_range_least) return false;
      try {
        const std::vector<block_range> more = block_ranges(z, top, bottom);
        double cost = 0.0;
        for (const block_range& r : more) cost += r.cost;
        return cost >= block_range_least && pool.add(more);
      } catch (const std::bad_alloc&) {
        return false;  // the run keeps them
      }
    };

    team_choice_handoff choice;
    const dqds_alone alone{[&pool] { return pool.alone(); }, [&pool](int k) { return pool.lend(k); },
                           [&pool](int k) { pool.give_back(k); }, &choice};

    double seconds = 0.0;
    pool.run(
        workers,
        [&](typename pool_type::task& t, int worker) {
          std::vector<double>& own = scratch[std::size_t(worker)];
          if (worker != 0 && own.empty()) own.resize(Schedule::scratch_size(n));
          Schedule sc = sched;
          sc.use_scratch(worker == 0 ? nullptr : own.data());
          history_log log{history != nullptr ? &t.record.points : nullptr, t.range.bottom};
          return blocks(sc, t.range.top, t.range.bottom, t.record.counts, log,
                        keep[std::size_t(worker)], split_off, alone);
        },
        seconds);
    for (const typename pool_type::task* t : pool.in_order()) {
      if (history != nullptr) {
        for (aedqds::history_point p : t->record.points) {
          p.steps += k.iter;
          history->push_back(p);
        }
      }
      k += t->record.counts;
    }
    k.thread_seconds += seconds;
    return pool.status();
  }
}
