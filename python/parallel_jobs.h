// Jobs shared out among threads, which a waiting caller can stop between
// jobs (and, through the flag each job gets, inside one).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "aedqds/aedqds.hpp"
#include "available_cores.h"

// The threads worth starting for `jobs` jobs when `wanted` are asked for:
// never more than the jobs nor than the processors available, at least 1.
unsigned useful_threads(std::size_t jobs, unsigned wanted);

// The flag a job reads to learn that the caller has stopped the run.
using stop_flag = std::atomic<bool>;

// opt for a solver that gives up within a few steps once stop is set.
inline aedqds::options stoppable(aedqds::options opt, const stop_flag& stop) {
  opt.stop = &stop;
  return opt;
}

// Runs job(i, worker, stop) for every i < count, handed out in order, on
// `threads` threads (worker < threads numbers the thread, for its own
// scratch). After a job fails no new one starts, and the failure of the
// lowest-numbered job is thrown again with label(i) before its message, so
// the error does not depend on the timing of the threads.
//
// With `interrupted` given, the calling thread only waits, and asks it
// every `poll_seconds` whether to stop: when it says yes, the flag is set,
// no new job starts, the running ones finish (or return early on the flag),
// every thread is joined and run_jobs returns false, their errors dropped.
// Without it the calling thread works too. Needs no Python, holds no lock
// while the jobs run.
bool run_jobs(std::size_t count, unsigned threads,
              const std::function<void(std::size_t i, unsigned worker, const stop_flag& stop)>& job,
              const std::function<std::string(std::size_t i)>& label,
              const std::function<bool()>& interrupted = {}, double poll_seconds = 0.05);
