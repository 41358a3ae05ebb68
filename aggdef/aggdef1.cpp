// Window deflation through a bidiagonal SVD of the bottom of the active block.
#include <cmath>

#include "aggdef.h"
#include "arr1.h"
#include "cpu_clock.h"
#include "lapack.h"
#include "qd_constants.h"
#include "solver_lines.h"

// Takes the largest run of trailing rows (at most rk) whose q and e lie below
// the accumulated shift sigma, computes the window's singular values and right
// vectors with dbdsqr, and forms the spike that couples the window to the row
// above it. Values whose spike entries fall below sqrt(sigma)*eps, scanned from
// the smallest up, are deflated; the remaining arrow (row above plus kept
// values) is reduced back to bidiagonal form and everything is written back as
// squares into rows n0-kk..n0. Deflated values end up as the bottom rows, each
// with a zero coupling above it. Scratch: z after 4n, 4n + 2kk^2 + 6kk + 2 in
// all for a window of kk rows.
window_counts aggdef1(double* z, int n, int n0, double sigma, int rk0, int rk) {
  Z1 zz{z};
  const double eps = qd_eps;
  window_counts c;

  // Refuse a block that carries a negative value in its bottom rows.
  const int rkin = rk;
  for (int i4 = 1; i4 <= rkin; ++i4) {
    const int j = n0 - i4 + 1;
    if (zz(4 * j - 3) < 0.0 || zz(4 * j - 1) < 0.0) {
      // The window size is not known yet at this point: shown as 0.
      solver_line("zeros", 0, rk, i4, zz(4 * j - 3), zz(4 * j - 1), zz(4 * (j - 1) - 3),
                  zz(4 * (j - 1) - 1));
      return c;
    }
  }

  // Window: trailing rows whose q and e both lie below sigma.
  int kk = 0;
  int i = n0;
  double tol = sigma;
  while (kk < rk && zz(4 * i - 3) < tol && zz(4 * i - 1) < tol) {
    kk = kk + 1;
    i = i - 1;
  }
  // An empty window has nothing to deflate, and dbdsqr rejects order 0.
  if (kk < rk0 || kk == 0) return c;
  c.calls = 1;

  const int kk2 = kk + 1;
  const int i2 = 4 * n + 1;            // corner of the arrow
  const int i3 = i2 + 1;               // diagonal, then singular values
  const int i4 = i2 + kk2;             // superdiagonal, then spike
  const int i5 = i4 + kk2;             // VT, kk by kk
  const int i6 = i5 + kk * kk;         // left vectors: not referenced
  const int i7 = i6 + kk * kk;         // work of dbdsqr

  // The window's bidiagonal from the current (shifted) values.
  for (int j = 1; j <= kk; ++j) {
    const int r = n0 - kk + j;
    zz(i2 + j) = std::sqrt(zz(4 * r - 3));
    zz(i4 - 1 + j) = std::sqrt(zz(4 * r - 1));
  }
  zz(4 * n + 2 * kk + 1) = 0.0;
  for (int j = 0; j < kk * kk; ++j) zz(i5 + j) = 0.0;
  for (int j = 1; j <= kk; ++j) zz(i5 + (j - 1) + (j - 1) * kk) = 1.0;

  double q = 0.0;
  int info = 0;
  const double time1 = part_seconds();
  dbdsqr("U", kk, kk, 0, 0, &zz(i3), &zz(i4), &zz(i5), kk, &zz(i6), kk, &q, 1, &zz(i7), info);
  c.svd_time = part_seconds() - time1;
  if (info != 0) solver_line("DBDSDC returns", info);

  // Spike: the coupling above the window times the first components of the
  // right singular vectors.
  const double spk = std::sqrt(zz(4 * (n0 - kk) - 1));
  for (int j = 1; j <= kk; ++j) zz(i4 - 1 + j) = spk * zz(i5 + (j - 1));

  // Deflate from the smallest value up while the spike entry is negligible.
  tol = std::sqrt(sigma) * eps;
  int kk3 = kk;
  while (kk3 > 0 && std::fabs(zz(i4 - 1 + kk3)) < tol) {
    c.values += 1;
    zz(i4 - 1 + kk3) = 0.0;
    kk3 = kk3 - 1;
  }
  const int m = kk3;

  // The row above and the kept values form an arrow of order m + 1.
  zz(i2) = std::sqrt(zz(4 * (n0 - kk) - 3));
  zz(i4 + m) = 0.0;
  kk3 = m + 1;
  arrow2bi(kk3, &zz(i2), &zz(i4));

  // Write back as squares: the reduced bidiagonal, then the deflated values.
  for (int ii = 1; ii <= kk2; ++ii) {
    const int r = n0 - kk - 1 + ii;
    zz(4 * r - 3) = zz(4 * n + ii) * zz(4 * n + ii);
    if (ii <= m) {
      zz(4 * r - 1) = zz(4 * n + kk + 1 + ii) * zz(4 * n + kk + 1 + ii);
    } else {
      zz(4 * r - 1) = 0.0;
    }
  }
  return c;
}
