// The benchmark: dlasq1 and the three own solvers on the test matrix, with
// the solvers' own statistics lines in the report.
#include <cstdio>
#include <new>

#include "help_or_version.h"
#include "report.h"
#include "solver_lines.h"

namespace {
// The order, diagonal and superdiagonal named here repeat what run_report fixes in its own
// constants, so a change there needs one here.
const char usage[] =
    "Usage: aedqds_bench [--help | --version]\n"
    "\n"
    "Runs LAPACK's dlasq1 and the three solvers with aggressive early deflation\n"
    "(\"aggdef1, dqds\", \"aggdef2, dqds\", \"aggdef2, dqd\") on the matrix of order\n"
    "20000 with diagonal n, n-1, ..., 1 and every superdiagonal entry 1, and\n"
    "prints each one's time, iterations, deflations and difference from dlasq1,\n"
    "then a summary table (the README's \"Reading the benchmark's report\").\n"
    "Other arguments are ignored. Other families, orders and methods:\n"
    "aedqds_sweep --help.\n";
}  // namespace

int main(int argc, char** argv) {
  if (help_or_version(argc, argv, "aedqds_bench", usage)) return 0;
  // Set before the run, so that the setting holds for all the solver calls in it.
  set_solver_lines(true);
  // bad_array_new_length derives from bad_alloc, so its handler has to come first or the general
  // one would take both. Other exceptions are not caught here.
  try {
    run_report();
  } catch (const std::bad_array_new_length&) {
    std::fputs("Attempt to allocate a negative amount of memory.\n", stderr);
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("Memory allocation failed\n", stderr);
    return 1;
  }
  return 0;
}
