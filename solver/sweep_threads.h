// Whether a shifted step or a split scan of a block runs across threads: on
// blocks large enough for two threads' segments, with the threads of the
// pool that have nothing else to do (all of them where the block is not on
// the pool); the team is started at the first step that takes it and joined
// with the run of blocks.
#pragma once

#include <algorithm>
#include <new>
#include <optional>

#include "dqds_state.h"
#include "dqds_sweep_threads.h"
#include "parallel_blocks.h"
#include "qd_array.h"
#include "qd_split_threads.h"

class sweep_threads {
 public:
  explicit sweep_threads(int threads) : threads_(threads) {}

  // The team for one transform or scan, or null for one thread; the pool's
  // threads it borrowed go back when it ends (with the full expression that
  // takes it).
  class lease {
   public:
    lease() = default;
    lease(dqds_sweep_team* team, const dqds_alone* alone, int lent)
        : team_(team), alone_(alone), lent_(lent) {}
    ~lease() {
      if (lent_ > 0) alone_->give_back(lent_);
    }
    lease(const lease&) = delete;
    lease& operator=(const lease&) = delete;
    operator dqds_sweep_team*() const { return team_; }

   private:
    dqds_sweep_team* team_ = nullptr;
    const dqds_alone* alone_ = nullptr;
    int lent_ = 0;
  };

  // The team for the next transform of s, at rows_per_thread rows a thread
  // at least: as wide as there are idle threads on the pool (alone, when not
  // null) and rows.
  lease take(const dqds_state& s, const dqds_alone* alone,
             int rows_per_thread = dqds_sweep_rows_per_thread) {
    const int rows = s.n0 - s.i0;
    if (threads_ <= 1 || rows < 2 * rows_per_thread) return {};
    if (!team_) {
      try {
        team_.emplace(threads_);
      } catch (const std::bad_alloc&) {
        threads_ = 1;
        return {};
      }
    }
    const int want = std::min(team_->team.size(), rows / rows_per_thread);
    int lent = 0;
    if (alone != nullptr) {
      lent = alone->lend(want - 1);
      if (lent == 0) return {};
    }
    team_->width = alone != nullptr ? lent + 1 : want;
    return {&*team_, alone, lent};
  }

  // The split scan of s (qd_split), across the team where that pays.
  void split(double* z, dqds_state& s, const dqds_alone* alone) {
    const lease l = take(s, alone, qd_split_rows_per_thread);
    if (l == nullptr || !qd_split_threads(*l, z, s.i0, s.n0, s.sigma, s.qmax))
      qd_split(z, s.i0, s.n0, s.sigma, s.qmax);
  }

 private:
  int threads_;
  std::optional<dqds_sweep_team> team_;
};
