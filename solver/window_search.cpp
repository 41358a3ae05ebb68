/*
 * Two scans climb from the bottom row n0 over the q and e entries of z: one decides whether a
 * window is worth trying, the other how many rows it takes. The second starts at the row where the
 * first stops, so the ratios of the rows below it never enter the product. Neither writes to z.
 */
#include "window_search.h"

#include "arr1.h"
#include "qd_constants.h"

bool window_ready(const double* zp, int n0) {
  const Arr1<const double> z{zp};
  for (int i = 2; i < window_rows_min; ++i) {
    if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3)) return false;
  }
  return true;
}

namespace {

template <class Real>
int rows_until(const double* zp, int n0, int bound) {
  const Arr1<const double> z{zp};
  const double eps2 = qd_eps * qd_eps;
  const int last = n0 - (window_rows_min - 1) < bound ? n0 - (window_rows_min - 1) : bound;
  Real rr = 1;
  int i = window_rows_min;
  for (; i <= last; ++i) {
    // The product is formed in double and then rounded to Real, so the float scan can stop at
    // another row than the double one.
    rr = Real((z(4 * (n0 - i) - 1) * double(rr)) / z(4 * (n0 - i) - 3));
    if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3) || double(rr) < eps2) break;
  }
  // A break returns the i that met the test; otherwise i is last + 1. With n0 = 100 and bound =
  // 30, last is min(90, 30) and the result at most 31; a last below 11 gives 11.
  return i;
}

}  // namespace

int window_rows(const double* z, int n0, int bound, bool single) {
  return single ? rows_until<float>(z, n0, bound) : rows_until<double>(z, n0, bound);
}
