// dqds-based window deflation, entry point: copies the bottom rk rows of the
// active block into the scratch (after 4n, or the caller's) and lets
// dlasq2adi find and deflate the values that have decoupled.
#include <cstddef>

#include "aggdef.h"
#include "arr1.h"

window_counts aggdef3i(double* zp, int n, int n0, double sigma, int rk0, int rk) {
  return aggdef3i_scratch(zp, zp + 4 * std::ptrdiff_t(n), n0, sigma, rk0, rk);
}

window_counts aggdef3i_scratch(double* zp, double* work, int n0, double sigma, int rk0, int rk) {
  window_counts counts;
  if (rk0 > rk) return counts;
  counts.calls = 1;

  // Compact copy in the input layout of dlasq2adi: q_i, e_i of window row i.
  Z1 z{zp};
  const Z1 c{work};
  const std::ptrdiff_t top = 4 * std::ptrdiff_t(n0 - rk);  // window row i is z(top + 4i - 3)
  for (int i = 1; i <= rk; ++i) {
    const std::ptrdiff_t k = std::ptrdiff_t(n0 - rk) + i;
    c(2 * i - 1) = z(4 * k - 3);
    c(2 * i) = z(4 * k - 1);
  }

  // The row above the window: the spike chase ends against it.
  const double qnk = z(top - 3);
  const double enk = z(top - 1);
  int info = 0;
  dlasq2adi(rk, &c(1), &z(top + 1), sigma, counts, qnk, enk, info);
  return counts;
}
