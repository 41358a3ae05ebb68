#include "fork_join.h"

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

fork_join::fork_join(int threads) {
  try {
    helpers_.reserve(std::size_t(threads > 1 ? threads - 1 : 0));
    for (int w = 1; w < threads; ++w) helpers_.emplace_back([this, w] { serve(w); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

fork_join::~fork_join() {
  stop_ = true;
  round_.fetch_add(1, std::memory_order_release);
  round_.notify_all();
}

void fork_join::run(const std::function<void(int)>& job) {
  job_ = &job;
  left_.store(int(helpers_.size()), std::memory_order_relaxed);
  round_.fetch_add(1, std::memory_order_release);
  round_.notify_all();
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

void fork_join::serve(int worker) {
  unsigned seen = 0;
  for (;;) {
    for (int i = 0; round_.load(std::memory_order_acquire) == seen; ++i) {
      if (i < helper_spins) {
        cpu_relax();
      } else {
        round_.wait(seen, std::memory_order_acquire);
      }
    }
    seen = round_.load(std::memory_order_acquire);
    if (stop_) return;
    (*job_)(worker);
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) left_.notify_one();
  }
}
