// The benchmark: dlasq1 and the three own solvers on the test matrix, with
// the solvers' own statistics lines in the report.
#include <cstdio>
#include <new>

#include "report.h"
#include "solver_lines.h"

int main() {
  set_solver_lines(true);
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
