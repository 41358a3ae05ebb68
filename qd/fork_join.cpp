/*
 * Hands one job at a time to helper threads and waits for them. run publishes the job and raises a
 * round counter per helper; serve sees its counter change, runs the job and counts itself off in
 * left_. All calls share one job slot, so runs must not overlap or nest.
 */
#include "fork_join.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "cpu_relax.h"

namespace {

// Polls before sleeping. A helper waits for the next job some tens of
// microseconds, about what a wake-up costs, and then leaves its core to
// others; the caller waits for the helpers' ends longer, as they are near.
constexpr int helper_spins = 1000;
constexpr int caller_spins = 20000;

}  // namespace

fork_join::fork_join(int threads) : slots_(new slot[std::size_t(std::max(threads, 1))]) {
  try {
    helpers_.reserve(std::size_t(threads > 1 ? threads - 1 : 0));
    for (int w = 1; w < threads; ++w) helpers_.emplace_back([this, w] { serve(w); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

fork_join::~fork_join() {
  // The release increments below publish this plain flag to the helpers.
  stop_ = true;
  for (int w = 1; w < size(); ++w) {
    slots_[w].round.fetch_add(1, std::memory_order_release);
    slots_[w].round.notify_one();
  }
}

void fork_join::run(const std::function<void(int)>& job, int count) {
  const int helpers = (count <= 0 ? size() : std::min(count, size())) - 1;
  job_ = &job;
  // Set before any round is raised, or a fast helper's decrement would be overwritten and the wait
  // below never end.
  left_.store(helpers, std::memory_order_relaxed);
  for (int w = 1; w <= helpers; ++w) {
    slots_[w].round.fetch_add(1, std::memory_order_release);
    slots_[w].round.notify_one();
  }
  job(0);
  for (int i = 0;; ++i) {
    const int left = left_.load(std::memory_order_acquire);
    if (left == 0) break;
    if (i < caller_spins) {
      cpu_relax();
    } else {
      left_.wait(left, std::memory_order_acquire);
    }
  }
}

void fork_join::pieces(std::size_t n, const piece_job& piece) {
  const std::size_t parts = std::size_t(size());
  // Starts round down to 64 and the last piece takes the rest: n = 1000 in 4 parts starts at 0,
  // 192, 448, 704.
  const auto start = [&](std::size_t j) { return j == parts ? n : n / parts * j / 64 * 64; };
  run([&](int j) { piece(j, start(std::size_t(j)), start(std::size_t(j) + 1)); });
}

void fork_join::serve(int worker) {
  std::atomic<unsigned>& round = slots_[worker].round;
  unsigned seen = 0;
  for (;;) {
    for (int i = 0; round.load(std::memory_order_acquire) == seen; ++i) {
      if (i < helper_spins) {
        cpu_relax();
      } else {
        round.wait(seen, std::memory_order_acquire);
      }
    }
    // No round is missed: run returns only after this helper has counted off.
    seen = round.load(std::memory_order_acquire);
    if (stop_) return;
    (*job_)(worker);
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) left_.notify_one();
  }
}
