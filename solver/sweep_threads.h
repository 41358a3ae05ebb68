// Whether a shifted step of a block runs its transforms across threads: on
// blocks large enough for two threads' segments, while nothing else is under
// way; the team is started at the first step that takes it and joined with
// the run of blocks.
#pragma once

#include <new>
#include <optional>

#include "dqds_state.h"
#include "dqds_sweep_threads.h"
#include "parallel_blocks.h"

class sweep_threads {
 public:
  explicit sweep_threads(int threads) : threads_(threads) {}

  // The team for the next shifted step of s, or null for one thread.
  dqds_sweep_team* take(const dqds_state& s, const dqds_alone* alone) {
    if (threads_ <= 1 || s.n0 - s.i0 < 2 * dqds_sweep_rows_per_thread) return nullptr;
    if (alone != nullptr && !(*alone)()) return nullptr;
    if (!team_) {
      try {
        team_.emplace(threads_);
      } catch (const std::bad_alloc&) {
        threads_ = 1;
        return nullptr;
      }
    }
    return &*team_;
  }

 private:
  int threads_;
  std::optional<dqds_sweep_team> team_;
};
