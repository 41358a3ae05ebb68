/*
 * Hands out job indices from one atomic counter to a set of workers and keeps what each job throws
 * in a slot of its own index. The calling thread either works as worker 0 or, given a function to
 * poll, sleeps on a condition variable and turns a yes into the stop flag. The error slots are
 * read without a lock, which holds only because the pool has been joined by then.
 */
#include "parallel_jobs.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "aedqds/aedqds.hpp"

namespace {

// Throws `error` again with `prefix` before its message, keeping its kind.
[[noreturn]] void rethrow_with_prefix(const std::exception_ptr& error, const std::string& prefix) {
  try {
    std::rethrow_exception(error);
  } catch (const aedqds::convergence_error& x) {
    throw aedqds::convergence_error(x.info(), prefix + x.what());
  } catch (const std::invalid_argument& x) {
    throw std::invalid_argument(prefix + x.what());
  } catch (const std::bad_alloc&) {
    // Passed on as it is: joining the prefix would need memory, which has just run out.
    throw;
  } catch (const std::exception& x) {
    throw std::runtime_error(prefix + x.what());
  }
}

}  // namespace

unsigned useful_threads(std::size_t jobs, unsigned wanted) {
  // With 0 jobs the minimum is 0 and is raised to 1; with 3 jobs, 100 wanted and 8 cores it is 3.
  return unsigned(std::max<std::size_t>(
      std::min<std::size_t>({jobs, std::size_t(wanted), std::size_t(available_cores())}), 1));
}

bool run_jobs(std::size_t count, unsigned threads,
              const std::function<void(std::size_t, unsigned, const stop_flag&)>& job,
              const std::function<std::string(std::size_t)>& label,
              const std::function<bool()>& interrupted, double poll_seconds) {
  std::atomic<std::size_t> next{0};
  stop_flag stop{false};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(count);
  std::mutex m;
  std::condition_variable finished_one;
  unsigned running = 0;
  auto work = [&](unsigned worker) {
    while (!failed.load(std::memory_order_relaxed) && !stop.load(std::memory_order_relaxed)) {
      // Indices go out in increasing order and a drawn one is always run, so when job i fails all
      // lower ones have run or are running. That makes the lowest failure independent of timing.
      const std::size_t i = next.fetch_add(1);
      if (i >= count) break;
      try {
        job(i, worker, stop);
      } catch (...) {
        errors[i] = std::current_exception();
        failed = true;
      }
    }
    const std::lock_guard<std::mutex> lock(m);
    --running;
    finished_one.notify_one();
  };

  const bool waiting = bool(interrupted);
  const unsigned helpers = unsigned(std::min<std::size_t>(threads, count));
  {
    std::vector<std::jthread> pool;  // joined when it goes out of scope
    for (unsigned t = waiting ? 0 : 1; t < helpers; ++t) {
      {
        // Counted before the thread exists, so a quick worker cannot decrement first and wrap the
        // unsigned count.
        const std::lock_guard<std::mutex> lock(m);
        ++running;
      }
      try {
        pool.emplace_back(work, t);
      } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(m);
        --running;
        break;  // no more threads to be had: go on with those there are
      }
    }
    if (!waiting || pool.empty()) {
      {
        const std::lock_guard<std::mutex> lock(m);
        ++running;
      }
      work(0);
    }
    const auto slice = std::chrono::duration<double>(poll_seconds);
    std::unique_lock<std::mutex> lock(m);
    while (running > 0) {
      if (finished_one.wait_for(lock, slice, [&] { return running == 0; })) break;
      if (!waiting || stop) continue;
      // Released while the caller's function runs, so that ending workers can still take the
      // mutex.
      lock.unlock();
      const bool stopping = interrupted();
      lock.lock();
      if (stopping) stop = true;
    }
  }
  if (stop) return false;
  for (std::size_t i = 0; i < errors.size(); ++i)
    if (errors[i]) rethrow_with_prefix(errors[i], label(i));
  return true;
}
