/*
 * Takes one zero-shift step through shared state: deflation lowers n0, the sweep transforms the
 * remaining rows, and closing books divisions and shift. Deflated values get sigma added and land
 * in slots independent of parity. Deflation runs first because it indexes with parity 2 before
 * that becomes 0.
 */
#include "dlasq3z.h"

#include <cmath>

#include "arr1.h"
#include "dqd_sweep.h"
#include "qd_constants.h"

bool dlasq3z_deflate(double* zp, dqds_state& st, int top) {
  const Z1 z{zp};
  const int i0 = st.i0, pp = st.pp;
  const double sigma = st.sigma, tol2 = qd_tol2;
  // Being a reference, n0 keeps its progress after a false return, so a later call with a lower
  // top resumes there.
  int& n0 = st.n0;
  // Deflate converged values at the bottom until the block neither shrinks
  // nor empties.
  for (;;) {
    if (n0 < i0) return true;
    if ((n0 - 2 > i0 ? n0 - 2 : i0) < top) return false;
    bool two = false;
    if (n0 != i0) {
      const int nn = 4 * n0 + pp;
      if (n0 == i0 + 1) {
        two = true;
      } else if (z(nn - 5) > tol2 * (sigma + z(nn - 3)) &&
                 z(nn - 2 * pp - 4) > tol2 * z(nn - 7)) {
        if (z(nn - 9) > tol2 * sigma && z(nn - 2 * pp - 8) > tol2 * z(nn - 11)) return true;
        two = true;
      }
      if (two) {
        // The larger q goes first. For q = 3, 2 and e = 2, t = 1.5 and s becomes 1, giving 6 and
        // 1: sum 7 and product 6 are kept.
        if (z(nn - 3) > z(nn - 7)) {
          const double s = z(nn - 3);
          z(nn - 3) = z(nn - 7);
          z(nn - 7) = s;
        }
        // t vanishes only by underflow, when all three entries are a few
        // units of the smallest subnormal: the update would be 0/0 there,
        // and the coupling is negligible.
        double t = 0.5 * ((z(nn - 7) - z(nn - 3)) + z(nn - 5));
        if (z(nn - 5) > z(nn - 3) * tol2 && t != 0.0) {
          double s = z(nn - 3) * (z(nn - 5) / t);
          if (s <= t) {
            s = z(nn - 3) * (z(nn - 5) / (t * (1.0 + std::sqrt(1.0 + s / t))));
          } else {
            s = z(nn - 3) * (z(nn - 5) / (t + std::sqrt(t) * std::sqrt(t + s)));
          }
          t = z(nn - 7) + (s + z(nn - 5));
          z(nn - 3) = z(nn - 3) * (z(nn - 7) / t);
          z(nn - 7) = t;
        }
        z(4 * n0 - 7) = z(nn - 7) + sigma;
        z(4 * n0 - 3) = z(nn - 3) + sigma;
        n0 -= 2;
        continue;
      }
    }
    z(4 * n0 - 3) = z(4 * n0 + pp - 3) + sigma;
    n0 -= 1;
  }
}

void dlasq3z_close(dqds_state& s, std::int64_t& ndiv) {
  ndiv += s.n0 - s.i0 + 2;
  s.tau = 0.0;
  dqds_add_shift(s);
}

void dlasq3z(double* z, dqds_state& s, std::int64_t& ndiv) {
  // With top = i0 the row guard cannot fail, so the result needs no check.
  dlasq3z_deflate(z, s, s.i0);
  if (s.n0 < s.i0) return;

  if (s.pp == 2) s.pp = 0;
  dqd_sweep(s.i0, s.n0, z, s.pp, s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2);
  dlasq3z_close(s, ndiv);
}
