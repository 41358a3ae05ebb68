// The split scan's loop over a run of rows, shared by the scan on one thread
// and its segments across threads.
#pragma once

#include <limits>

#include "arr1.h"
#include "nanmax.h"
#include "qd_constants.h"

// What the scan keeps since the last split: the largest q, the smallest e
// and the smallest e of the other parity, folds with the NaN rule (a NaN
// start is replaced by the first value, so it is nobody's value).
struct qd_split_fold {
  double qm, emin, oldemn;
};
inline constexpr double qd_split_nothing = std::numeric_limits<double>::quiet_NaN();

// Rows a..b of the split scan of a block in parity 0 (the test of row i
// reads its q, e and other-parity e; the fold, q of row i + 1): marks each
// negligible coupling with -sigma and returns the last row it marked, or
// a - 1; f is the fold since it. A split starts the fold again from 0 and
// the next row's e's, which are read only where Next (else left NaN, for the
// caller to read once the row is its own again).
template <bool Next>
inline int qd_split_rows(double* zp, int a, int b, double sigma, qd_split_fold& f) {
  const Z1 z{zp};
  // Local copies: the loop writes z, which the compiler cannot prove apart
  // from f, and would reload and store it at every row.
  const double t2 = qd_tol2;
  const double s = sigma;
  double qm = f.qm, emin = f.emin, oldemn = f.oldemn;
  int splt = a - 1;
  // The NaN rule replaces a NaN running value by the next one; while no
  // running value is a NaN, a plain compare-and-select gives the same result
  // without a NaN test per row.
  bool nan = qm != qm || emin != emin || oldemn != oldemn;
  for (int i4 = 4 * a; i4 <= 4 * b; i4 += 4) {
    if (z(i4) <= t2 * z(i4 - 3) || z(i4 - 1) <= t2 * s) {
      z(i4 - 1) = -s;
      splt = i4 / 4;
      qm = 0.0;
      if (Next || i4 < 4 * b) {
        emin = z(i4 + 3);
        oldemn = z(i4 + 4);
      } else {
        emin = oldemn = qd_split_nothing;
      }
      nan = emin != emin || oldemn != oldemn;
    } else if (!nan) {
      const double q = z(i4 + 1), e = z(i4 - 1), o = z(i4);
      qm = q > qm ? q : qm;
      emin = e < emin ? e : emin;
      oldemn = o < oldemn ? o : oldemn;
    } else {
      qm = dmax(qm, z(i4 + 1));
      emin = dmin(emin, z(i4 - 1));
      oldemn = dmin(oldemn, z(i4));
      nan = qm != qm || emin != emin || oldemn != oldemn;
    }
  }
  f = {qm, emin, oldemn};
  return splt;
}
