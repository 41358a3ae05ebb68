#include "dlasq3z.h"

#include <cmath>

#include "arr1.h"
#include "dqd_sweep.h"

bool dlasq3z_deflate(const int& i0, int& n0, double* zp, const int& pp, const double& sigma,
                     const double& tol2, const int& top) {
  const Z1 z{zp};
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

void dlasq3z_close(const int& i0, const int& n0, std::int64_t& ndiv, double& sigma,
                   double& desig, double& tau) {
  ndiv += n0 - i0 + 2;
  tau = 0.0;

  // Fold the step's (zero) shift into sigma + desig.
  double t;
  if (tau < sigma) {
    desig = desig + tau;
    t = sigma + desig;
    desig = desig - (t - sigma);
  } else {
    t = sigma + tau;
    desig = sigma - (t - tau) + desig;
  }
  sigma = t;
}

void dlasq3z(const int& i0, int& n0, double* zp, int& pp, double& dmin, double& sigma,
             double& desig, double& /*qmax*/, std::int64_t& /*nfailiter*/, std::int64_t& ndiv,
             const logical& /*ieee*/, int& /*ttype*/, double& dmin1, double& dmin2, double& dn,
             double& dn1, double& dn2, double& /*g*/, double& tau) {
  const double eps = dlamch("Precision");
  const double tol = 100.0 * eps;
  const double tol2 = tol * tol;
  dlasq3z_deflate(i0, n0, zp, pp, sigma, tol2, i0);
  if (n0 < i0) return;

  if (pp == 2) pp = 0;
  dqd_sweep(i0, n0, zp, pp, dmin, dmin1, dmin2, dn, dn1, dn2);
  dlasq3z_close(i0, n0, ndiv, sigma, desig, tau);
}
