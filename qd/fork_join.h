// A team of threads for short jobs taken one after another: the caller's
// thread and up to threads - 1 more, started with the team and joined when
// it is destroyed. Between jobs they spin briefly, then sleep on an atomic.
#pragma once

#include <atomic>
#include <functional>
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

  // Runs job(i) for every i < size(), job(0) on the calling thread; returns
  // when all are done. job must not throw.
  void run(const std::function<void(int)>& job);

 private:
  void serve(int worker);

  std::atomic<unsigned> round_{0};  // one more for every job and at the end
  std::atomic<int> left_{0};        // helpers still on the job
  const std::function<void(int)>* job_ = nullptr;
  bool stop_ = false;
  std::vector<std::jthread> helpers_;  // last: joined first
};
