// A team of threads for short jobs taken one after another: the caller's
// thread and up to threads - 1 more, started with the team and joined when
// it is destroyed. Between jobs each helper spins briefly, then sleeps on
// its own atomic, so that a job for fewer threads wakes only those.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class fork_join {
 public:
  // Fewer threads when the system starts no more.
  explicit fork_join(int threads);
  ~fork_join();
  fork_join(const fork_join&) = delete;
  fork_join& operator=(const fork_join&) = delete;

  int size() const { return int(helpers_.size()) + 1; }

  // Runs job(i) for every i < count (at most size(); all when count is 0),
  // job(0) on the calling thread; returns when all are done. The helpers
  // beyond count are not woken. job must not throw.
  void run(const std::function<void(int)>& job, int count = 0);

  // Runs piece(j, begin, end) on every piece j < size() of [0, n), one per
  // thread, their ends on multiples of 64 elements (cache lines apart);
  // piece must not throw.
  using piece_job = std::function<void(int, std::size_t, std::size_t)>;
  void pieces(std::size_t n, const piece_job& piece);

 private:
  void serve(int worker);

  // One per helper, apart in memory: one more for every job it gets and at
  // the end.
  struct alignas(64) slot {
    std::atomic<unsigned> round{0};
  };
  std::unique_ptr<slot[]> slots_;
  std::atomic<int> left_{0};  // helpers still on the job
  const std::function<void(int)>* job_ = nullptr;
  bool stop_ = false;
  std::vector<std::jthread> helpers_;  // last: joined first
};
