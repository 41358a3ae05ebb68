/*
 * Turns a list or a stack of bidiagonals into one run_jobs job per matrix, solved in place. Each
 * worker number owns one workspace for the whole run, so no two threads share scratch and its
 * memory can serve many matrices.
 */
#include "solve_many.h"

#include <span>

#include "parallel_jobs.h"

bool solve_many(std::vector<bidiagonal>& matrices, const aedqds::options& opt, unsigned threads,
                const std::function<bool()>& interrupted) {
  std::vector<aedqds::workspace> scratch(threads);
  return run_jobs(
      matrices.size(), threads,
      [&](std::size_t i, unsigned worker, const stop_flag& stop) {
        aedqds::singular_values(std::span<double>(matrices[i].d), matrices[i].e, scratch[worker],
                                stoppable(opt, stop));
      },
      [](std::size_t i) { return "pairs[" + std::to_string(i) + "]: "; }, interrupted);
}

bool solve_stack(double* d, const double* e, std::size_t count, std::size_t n, std::size_t ne,
                 const aedqds::options& opt, unsigned threads, aedqds::statistics* stats,
                 const std::function<std::string(std::size_t)>& label,
                 const std::function<bool()>& interrupted) {
  std::vector<aedqds::workspace> scratch(threads);
  return run_jobs(
      count, threads,
      [&](std::size_t i, unsigned worker, const stop_flag& stop) {
        // Matrix i starts at d[i * n] and e[i * ne]: with n = 3 and ne = 2, matrix 2 starts at
        // d[6] and e[4].
        aedqds::singular_values(std::span<double>(d + i * n, n),
                                std::span<const double>(e + i * ne, ne), scratch[worker],
                                stoppable(opt, stop), stats != nullptr ? stats + i : nullptr);
      },
      label, interrupted);
}
