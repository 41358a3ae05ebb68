#include "core_prologue.h"

#include <cmath>

#include "arr1.h"
#include "lapack.h"
#include "qd_constants.h"

bool core_prologue(const int& n, double* zp, int& info, double& trace) {
  const Z1 z{zp};
  const double tol2 = qd_tol2;
  int iinfo = 0;
  info = 0;
  if (n < 0) {
    info = -1;
    xerbla("DLASQ2", 1);
    return false;
  }
  if (n == 0) return false;
  if (n == 1) {
    if (z(1) < 0.0) {
      info = -201;
      xerbla("DLASQ2", 2);
    }
    return false;
  }
  if (n == 2) {
    if (z(2) < 0.0 || z(3) < 0.0) {
      info = -2;
      xerbla("DLASQ2", 2);
      return false;
    }
    if (z(3) > z(1)) {
      const double d = z(3);
      z(3) = z(1);
      z(1) = d;
    }
    z(5) = (z(1) + z(2)) + z(3);
    // t vanishes only by underflow (all entries a few units of the smallest
    // subnormal), where the update would be 0/0: the coupling is negligible.
    double t = 0.5 * ((z(1) - z(3)) + z(2));
    if (z(2) > z(3) * tol2 && t != 0.0) {
      double s = z(3) * (z(2) / t);
      if (s <= t) {
        s = z(3) * (z(2) / (t * (1.0 + std::sqrt(1.0 + s / t))));
      } else {
        s = z(3) * (z(2) / (t + std::sqrt(t) * std::sqrt(t + s)));
      }
      t = z(1) + (s + z(2));
      z(3) = z(3) * (z(1) / t);
      z(1) = t;
    }
    z(2) = z(3);
    z(6) = z(2) + z(1);
    return false;
  }

  // Check for negative entries and form the sums of q and e.
  z(2 * n) = 0.0;
  double d = 0.0;
  double e = 0.0;
  for (int k = 1; k <= 2 * (n - 1); k += 2) {
    if (z(k) < 0.0) {
      info = -(200 + k);
      xerbla("DLASQ2", 2);
      return false;
    }
    if (z(k + 1) < 0.0) {
      info = -(200 + k + 1);
      xerbla("DLASQ2", 2);
      return false;
    }
    d += z(k);
    e += z(k + 1);
  }
  if (z(2 * n - 1) < 0.0) {
    info = -(200 + 2 * n - 1);
    xerbla("DLASQ2", 2);
    return false;
  }
  d += z(2 * n - 1);

  // A diagonal matrix: its q values are the eigenvalues.
  if (e == 0.0) {
    for (int k = 2; k <= n; ++k) z(k) = z(2 * k - 1);
    dlasrt("D", n, zp, iinfo);
    z(2 * n - 1) = d;
    return false;
  }
  trace = d + e;
  return true;
}
