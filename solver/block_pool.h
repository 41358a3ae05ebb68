// The blocks of a split matrix on a pool of threads: the ranges of whole
// blocks it hands out, and the pool, to which a range may add the rows it
// splits off while it runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cpu_clock.h"

// Rows top..bottom of a qd array, whole blocks, and their estimated cost.
struct block_range {
  int top = 1, bottom = 0;
  double cost = 0.0;
};

// The blocks of rows top..bottom of the qd array z (in parity 0, split where
// a coupling e(i) is 0 or below: the set-up's and the split scan's marks),
// from the bottom up, as ranges: a block of m rows costs about
// m^2 + block_overhead m divisions; a block that costs at least a range's
// share (block_range_share of the whole, at least block_range_least) is a
// range of its own, and runs of smaller consecutive blocks are grouped until
// they cost that much, so that thousands of tiny blocks make a few hundred
// ranges. Depends on the rows alone.
inline constexpr double block_overhead = 64.0;
inline constexpr double block_range_share = 1.0 / 512.0;
inline constexpr double block_range_least = 65536.0;
inline double block_cost(int m) { return double(m) * (double(m) + block_overhead); }
std::vector<block_range> block_ranges(const double* z, int top, int bottom);

// Threads worth having for the ranges, at most `threads`: one per
// block_worker_least of cost (some 0.3 ms of work), so that a small matrix
// starts none. 1 means none.
inline constexpr double block_worker_least = 131072.0;
int block_pool_workers(const std::vector<block_range>& ranges, int threads);

// Ranges of blocks solved on a pool of threads, the calling thread among
// them, the most costly first; each thread takes the next range as it
// becomes free, and a range may add more while it runs (rows it has split
// off). Every range carries a Record of its results.
template <class Record>
class block_pool {
 public:
  struct task {
    block_range range;
    Record record{};
    int status = 0;            // what solve returned
    std::exception_ptr thrown;  // or threw
  };

  explicit block_pool(const std::vector<block_range>& ranges) {
    if (!push(ranges)) throw std::bad_alloc();
  }
  block_pool(const block_pool&) = delete;
  block_pool& operator=(const block_pool&) = delete;

  // Adds ranges while the pool runs (from any of its threads); false, adding
  // nothing, when memory runs out.
  bool add(const std::vector<block_range>& ranges) {
    {
      const std::lock_guard<std::mutex> hold(m_);
      if (!push(ranges)) return false;
      start_helpers();
    }
    ready_.notify_all();
    return true;
  }

  // Runs solve(task, worker) on every range on up to `workers` threads
  // (worker 0 the calling one, the others started while there are more
  // ranges than threads) and returns when every thread it started has been
  // joined, with their processor time in seconds. Fewer threads run when
  // the system starts no more. After a range has failed, no range above it
  // in the matrix (after it in a serial run, which goes from the bottom up
  // and would not reach it) is begun.
  void run(int workers, const std::function<int(task&, int)>& solve, double& seconds) {
    solve_ = &solve;
    workers_ = std::max(workers, 1);
    room_.store(workers_, std::memory_order_relaxed);
    spent_.assign(std::size_t(workers_), 0.0);
    helpers_.reserve(std::size_t(workers_ - 1));
    {
      const std::lock_guard<std::mutex> hold(m_);
      start_helpers();
    }
    work(0);
    for (std::jthread& h : helpers_) h.join();
    seconds = 0.0;
    for (std::size_t w = 1; w < spent_.size(); ++w) seconds += spent_[w];
  }

  // Whether a single range is under way and none waits (read without the
  // lock: a hint, which may be stale by the time it is used).
  bool alone() const { return busy_.load(std::memory_order_relaxed) <= 1; }

  // Lends a running range up to `want` of the pool's threads that have no
  // range to run (of those it may start), for a team of its own; returns
  // how many. A hint too: a range added meanwhile may wait for them, or run
  // beside them, until they are given back.
  int lend(int want) {
    int lent = lent_.load(std::memory_order_relaxed);
    for (;;) {
      const int idle = room_.load(std::memory_order_relaxed) -
                       busy_.load(std::memory_order_relaxed) - lent;
      const int k = std::min(want, idle);
      if (k <= 0) return 0;
      if (lent_.compare_exchange_weak(lent, lent + k, std::memory_order_relaxed)) return k;
    }
  }
  void give_back(int k) { lent_.fetch_sub(k, std::memory_order_relaxed); }

  // After run: the status of the first range in the order of a serial run
  // that failed (what it threw is thrown again), 0 when none did.
  int status() {
    for (const task* t : in_order()) {
      if (t->thrown) std::rethrow_exception(t->thrown);
      if (t->status != 0) return t->status;
    }
    return 0;
  }

  // After run: every range, in the order of a serial run (from the bottom
  // of the matrix up).
  std::vector<task*> in_order() {
    std::vector<task*> out;
    out.reserve(tasks_.size());
    for (task& t : tasks_) out.push_back(&t);
    std::sort(out.begin(), out.end(),
              [](const task* a, const task* b) { return a->range.bottom > b->range.bottom; });
    return out;
  }

 private:
  // With m_ held: every range, or none when memory runs out (a range both
  // here and kept by its caller would be solved twice at once).
  bool push(const std::vector<block_range>& ranges) {
    const std::size_t had = tasks_.size();
    try {
      waiting_.reserve(waiting_.size() + ranges.size());
      for (const block_range& r : ranges) tasks_.emplace_back().range = r;
    } catch (const std::bad_alloc&) {
      while (tasks_.size() > had) tasks_.pop_back();
      return false;
    }
    for (std::size_t i = had; i < tasks_.size(); ++i) {
      waiting_.emplace_back(tasks_[i].range.cost, i);
      std::push_heap(waiting_.begin(), waiting_.end());
    }
    count_busy();
    return true;
  }

  // With m_ held: threads while there are more ranges to run than threads.
  void start_helpers() {
    while (solve_ != nullptr && int(helpers_.size()) + 1 < workers_ &&
           helpers_.size() + 1 < std::size_t(running_) + waiting_.size()) {
      const int w = int(helpers_.size()) + 1;
      try {
        helpers_.emplace_back([this, w] {
          const double t0 = thread_cpu_seconds();
          work(w);
          spent_[std::size_t(w)] = thread_cpu_seconds() - t0;
        });
      } catch (const std::system_error&) {
        workers_ = w;
      } catch (const std::bad_alloc&) {
        workers_ = w;
      }
      room_.store(workers_, std::memory_order_relaxed);
    }
  }

  // With m_ held: the ranges under way or waiting, for alone().
  void count_busy() {
    busy_.store(running_ + int(waiting_.size()), std::memory_order_relaxed);
  }

  void work(int worker) {
    const std::function<int(task&, int)>& solve = *solve_;
    std::unique_lock<std::mutex> hold(m_);
    for (;;) {
      ready_.wait(hold, [&] { return !waiting_.empty() || running_ == 0; });
      if (waiting_.empty()) {
        ready_.notify_all();  // the others wait for the same
        return;
      }
      task& t = tasks_[waiting_.front().second];
      std::pop_heap(waiting_.begin(), waiting_.end());
      waiting_.pop_back();
      if (t.range.bottom < failed_) continue;
      ++running_;
      count_busy();
      hold.unlock();
      try {
        t.status = solve(t, worker);
      } catch (...) {
        t.thrown = std::current_exception();
        t.status = -1;
      }
      hold.lock();
      --running_;
      count_busy();
      if (t.status != 0) failed_ = std::max(failed_, t.range.bottom);
    }
  }

  std::mutex m_;
  std::condition_variable ready_;
  std::deque<task> tasks_;  // every range; references stay valid as it grows
  std::vector<std::pair<double, std::size_t>> waiting_;  // cost, task: a heap
  int running_ = 0;
  std::atomic<int> busy_{0};  // running_ + waiting_.size()
  std::atomic<int> room_{1};  // workers_, read without the lock
  std::atomic<int> lent_{0};  // threads lent to the ranges' teams
  int failed_ = 0;  // bottom row of the failed range nearest the bottom
  const std::function<int(task&, int)>* solve_ = nullptr;
  int workers_ = 1;
  std::vector<double> spent_;  // processor seconds of each thread
  // Last, so that they are joined before anything they use is destroyed.
  std::vector<std::jthread> helpers_;
};
