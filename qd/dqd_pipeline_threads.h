// Zero-shift steps of one block pipelined across threads. Each thread takes
// a group of consecutive steps of a run, in batches of up to
// dqd_max_in_flight in flight in-core as dqd_zero_shift_steps keeps them, and
// trails the thread with the group before it by a band of rows. The threads
// synchronise through per-thread progress counters and the count of steps
// decided (atomics, acquire and release, no locks); every decision between
// steps is still taken in the order of the sequential run, by the thread
// whose transform has reached the bottom. The results are those of
// dqd_zero_shift_steps bit for bit.
//
// Long runs go by row segments instead: each thread keeps the same rows, in
// its own cache, through all the steps of the run, started from a guessed
// pivot, and each segment is then mended from the pivots the thread above
// had leaving its own, step by step only over the first rows, as far as
// the pivots differ bit for bit (the dqd pivot forgets its start within
// some tens to hundreds of rows on most blocks); a segment whose pivots do
// not meet within the rows it kept is taken again whole from them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "dqd_pipeline.h"
#include "dqds_state.h"

// Batches of steps in lockstep a thread takes in one run, each over a band
// of rows right after the batch before it: the rows cross from core to core
// once for all of them. Four: on 8 threads a run then holds a whole
// zero-shift epoch (100 steps), so that the team fills and drains once in it.
inline constexpr int dqd_team_depth = 4;

// Blocks from which the iteration shares its zero-shift steps among
// threads: on smaller ones the waits at the bottom cost more than the
// threads save.
inline constexpr int dqd_team_rows = 4000;

// Room for the inputs kept by the steps in flight on a block of n rows
// across `threads` threads (at most 256 MiB, and at least dqd_keep_size(n)).
std::size_t dqd_team_keep_size(int n, int threads);

// A team of threads for the zero-shift runs of one call: the caller's thread
// and threads - 1 more, started at the first run that needs them and joined
// when the team is destroyed. Between runs they sleep on an atomic (a brief
// spin first, as runs follow each other closely inside an epoch), and so do
// the waits inside a run, on the thread ahead or on the decisions.
class dqd_team {
 public:
  explicit dqd_team(int threads);
  ~dqd_team();
  dqd_team(const dqd_team&) = delete;
  dqd_team& operator=(const dqd_team&) = delete;

  // Threads of the team, the caller's included (fewer than asked when the
  // system would not start more).
  int size() const { return size_; }

  // As dqd_zero_shift_steps, with up to dqd_team_depth batches of m steps on
  // each thread of the team: takes the step the iteration has chosen and,
  // while the gate lets the next one follow, more, at most
  // min(budget, m * dqd_team_depth * size()) in all (fewer on blocks whose
  // keep would pass 256 MiB).
  // keep: dqd_team_keep_size(n0 - i0 + 1, size()) doubles. Runs too short
  // to share are taken by dqd_zero_shift_steps on the caller's thread.
  int zero_shift_steps(double* z, dqds_state& s, std::int64_t& ndiv, int m,
                       std::int64_t budget, double* keep, step_gate& gate);
  // Whether the last run was shared among the threads (else it was too short).
  bool last_shared() const { return last_shared_; }

  // Whether runs may take the steps by row segments (see segment_steps).
  void allow_segments(bool on) { segments_on_ = on; }
  // The fewest rows of a segment, the fewest steps of a run by segments,
  // the rows a segment starts above its own, and the rows of each segment
  // first kept for its mending (which then adapts to how far the pivots
  // take to meet).
  void segment_shape(int rows_min, int steps_min, int overlap, int kept = 512) {
    segment_rows_min_ = rows_min;
    segment_steps_min_ = steps_min;
    overlap_ = overlap;
    kept_rows_ = kept;
  }

  struct run;
  struct segments;

 private:
  // Work that every thread of the team takes a share of.
  struct job {
    virtual void take() = 0;

   protected:
    ~job() = default;
  };
  void start_workers();
  void work();
  // Runs j on the caller's thread and every worker; returns once all of them
  // are past it.
  void share(job& j);
  // The run by row segments: up to k steps, 0 where it does not apply or
  // could not be shown exact (then nothing is changed).
  int segment_steps(double* z, dqds_state& s, std::int64_t& ndiv, int m, int k,
                    double* keep, step_gate& gate);

  int size_;
  bool started_ = false;
  std::vector<std::thread> workers_;
  job* job_ = nullptr;                  // the work under way, set before gen_ moves
  bool segments_on_ = true;
  int segment_rows_min_ = 1024;
  // Runs by segments take all their steps before the decisions, so a run
  // that ends early wastes the rest: shorter runs, which come after runs
  // that ended early, go to the lockstep team, which wastes nothing then.
  int segment_steps_min_ = 48;
  int segment_skip_ = 0;                // runs to leave to the lockstep team
  int segment_backoff_ = 1;             // the runs left so after the next odd one
  int overlap_ = 0;                     // rows a segment starts above its own
  int kept_rows_ = 512;                 // rows of a segment kept for its mending
  std::unique_ptr<double[]> kept_;      // what the segments kept for their mending
  std::size_t kept_room_ = 0;           // doubles in kept_
  std::unique_ptr<segments> segs_;      // the run by segments' shared state
  std::vector<double> marks_;           // the segments' pivots and minima, step by step
  // Steps the next run may take at most, from how far the runs went (the
  // results do not depend on where runs end).
  int reach_ = 1 << 30;
  bool last_shared_ = false;
  std::atomic<std::uint32_t> gen_{0};   // runs begun; a worker's cue
  std::atomic<int> running_{0};         // threads still in the run under way
  std::atomic<bool> quit_{false};
};
