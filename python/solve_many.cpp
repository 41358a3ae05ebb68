#include "solve_many.h"

#include <sched.h>

#include <atomic>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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
    throw;
  } catch (const std::exception& x) {
    throw std::runtime_error(prefix + x.what());
  }
}

}  // namespace

unsigned available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return unsigned(CPU_COUNT(&set));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void solve_many(std::vector<bidiagonal>& matrices, const aedqds::options& opt, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> errors(matrices.size());
  auto work = [&] {
    aedqds::workspace w;
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1);
      if (i >= matrices.size()) return;
      try {
        aedqds::singular_values(std::span<double>(matrices[i].d), matrices[i].e, w, opt);
      } catch (...) {
        errors[i] = std::current_exception();
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> pool;  // joined when it goes out of scope
    const std::size_t helpers = std::min<std::size_t>(threads, matrices.size());
    for (std::size_t t = 1; t < helpers; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: go on with those there are
      }
    }
    work();
  }
  for (std::size_t i = 0; i < errors.size(); ++i)
    if (errors[i]) rethrow_with_prefix(errors[i], "pairs[" + std::to_string(i) + "]: ");
}
