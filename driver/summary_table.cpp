/*
 * Builds each row of values as one string of fixed-format fields and writes it whole, with a
 * caption from line() above it.
 */
#include "report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "edit_format.h"
#include "line.h"

namespace {
void put(std::string s) {
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stdout);
}
}  // namespace

void summary_table(const double* times, const int* its, const int* defs, const double* errs,
                   const double* perts) {
  using edit::e;
  using edit::f;
  using edit::i;
  using edit::x;
  line();
  // The -3 is fixed text here, equal to the family run_report sets, so the two change together.
  line("========== stats", -3, "==========");
  line("time");
  put(f(10, 3, times[0]) + f(10, 3, times[1]) + f(10, 3, times[2]) + f(10, 3, times[3]));
  line("Iterations");
  put(i(10, 3, its[0]) + i(10, 3, its[1]) + i(10, 3, its[2]) + i(10, 3, its[3]));
  line("Deflated by aggdef");
  // This row and those below have no reference column: defs[0] stands under times[0] but belongs
  // to the solver of times[1].
  put(i(10, 3, defs[0]) + i(10, 3, defs[1]) + i(10, 3, defs[2]));
  line("Errorss");
  put(e(10, 3, std::fabs(errs[0])) + x(3) + e(10, 3, std::fabs(errs[1])) + x(3) +
      e(10, 3, std::fabs(errs[2])));
  line("Percentage");
  put(f(10, 3, perts[0]) + f(10, 3, perts[1]) + f(10, 3, perts[2]));
}
