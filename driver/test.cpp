// The benchmark: dlasq1 and the three own solvers on the test matrix.
#include "report.h"

int main() {
  run_report();
  return 0;
}
