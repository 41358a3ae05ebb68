// The three dqds cores. They share one body and differ in the reversal factor
// of the set-up, the step routine and the window deflation strategy.
#include <cmath>
#include <cstdint>

#include "aedqds.h"
#include "aggdef.h"
#include "arr1.h"
#include "cpu_clock.h"
#include "dlasq3z.h"
#include "lapack.h"
#include "line.h"
#include "nanmax.h"

namespace {

enum class Variant { aggdef1_dqds, aggdef2_dqds, aggdef2_dqd };

void dlasqd2_body(Variant v, const int& n, const int& rk, const int& rk0, double* zp,
                  int& info, double& adf_time) {
  const Z1 z{zp};
  const bool svd_based = v == Variant::aggdef1_dqds;

  info = 0;
  const double eps = dlamch("Precision");
  const double safmin = dlamch("Safe minimum");
  const double tol = eps * 100.0;
  const double tol2 = tol * tol;
  int iinfo = 0;

  if (n < 0) {
    info = -1;
    xerbla("DLASQ2", 1);
    return;
  }
  if (n == 0) return;
  if (n == 1) {
    if (z(1) < 0.0) {
      info = -201;
      xerbla("DLASQ2", 2);
    }
    return;
  }
  if (n == 2) {
    if (z(2) < 0.0 || z(3) < 0.0) {
      info = -2;
      xerbla("DLASQ2", 2);
      return;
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
    return;
  }

  // Check for negative entries and form the sums of q and e.
  z(2 * n) = 0.0;
  double d = 0.0;
  double e = 0.0;
  for (int k = 1; k <= 2 * (n - 1); k += 2) {
    if (z(k) < 0.0) {
      info = -(200 + k);
      xerbla("DLASQ2", 2);
      return;
    }
    if (z(k + 1) < 0.0) {
      info = -(200 + k + 1);
      xerbla("DLASQ2", 2);
      return;
    }
    d += z(k);
    e += z(k + 1);
  }
  if (z(2 * n - 1) < 0.0) {
    info = -(200 + 2 * n - 1);
    xerbla("DLASQ2", 2);
    return;
  }
  d += z(2 * n - 1);

  // A diagonal matrix: its q values are the eigenvalues.
  if (e == 0.0) {
    for (int k = 2; k <= n; ++k) z(k) = z(2 * k - 1);
    dlasrt("D", n, zp, iinfo);
    z(2 * n - 1) = d;
    return;
  }
  const double trace = d + e;

  logical ieee = ilaenv(10, "DLASQ2", "N", 1, 2, 3, 4) == 1;
  if (ieee) ieee = ilaenv(11, "DLASQ2", "N", 1, 2, 3, 4) == 1;

  // Spread into four entries per row: parity 0 holds the data.
  for (int k = 2 * n; k >= 2; k -= 2) {
    z(2 * k) = 0.0;
    z(2 * k - 1) = z(k);
    z(2 * k - 2) = 0.0;
    z(2 * k - 3) = z(k - 1);
  }

  int i0 = 1;
  int n0 = n;

  // Reverse when the last q is much larger than the first.
  const double reverse_factor = svd_based ? 1.5 : double(1.0e30f);
  if (reverse_factor * z(4 * i0 - 3) < z(4 * n0 - 3)) {
    if (!svd_based) line("Reverse!", z(4 * i0 - 3), z(4 * n0 - 3));
    const int ipn4 = 4 * (i0 + n0);
    for (int i4 = 4 * i0; i4 <= 2 * (i0 + n0 - 1); i4 += 4) {
      double t = z(i4 - 3);
      z(i4 - 3) = z(ipn4 - i4 - 3);
      z(ipn4 - i4 - 3) = t;
      t = z(i4 - 1);
      z(i4 - 1) = z(ipn4 - i4 - 5);
      z(ipn4 - i4 - 5) = t;
    }
  }

  // Two initial dqd transforms, marking negligible couplings as splits.
  int pp = 0;
  for (int k = 1; k <= 2; ++k) {
    d = z(4 * n0 + pp - 3);
    for (int i4 = 4 * (n0 - 1) + pp; i4 >= 4 * i0 + pp; i4 -= 4) {
      if (z(i4 - 1) <= tol2 * d) {
        z(i4 - 1) = -0.0;
        d = z(i4 - 3);
      } else {
        d = z(i4 - 3) * (d / (d + z(i4 - 1)));
      }
    }
    d = z(4 * i0 + pp - 3);
    for (int i4 = 4 * i0 + pp; i4 <= 4 * (n0 - 1) + pp; i4 += 4) {
      const int a = i4 - 2 * pp;
      z(a - 2) = d + z(i4 - 1);
      if (z(i4 - 1) <= tol2 * d) {
        z(i4 - 1) = -0.0;
        z(a - 2) = d;
        z(a) = 0.0;
        d = z(i4 + 1);
      } else if (safmin * z(i4 + 1) < z(a - 2) && safmin * z(a - 2) < z(i4 + 1)) {
        const double temp = z(i4 + 1) / z(a - 2);
        z(a) = z(i4 - 1) * temp;
        d = d * temp;
      } else {
        z(a) = z(i4 + 1) * (z(i4 - 1) / z(a - 2));
        d = z(i4 + 1) * (d / z(a - 2));
      }
    }
    z(4 * n0 - pp - 2) = d;
    pp = 1 - pp;
  }

  // Step state, counters and timers.
  int ttype = 0;
  double dmin1 = 0.0, dmin2 = 0.0, dn = 0.0, dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  double dmin = 0.0, sigma = 0.0, desig = 0.0, qmax = 0.0;
  adf_time = 0.0;
  float svd_time = 0.0f;
  int nele = 0, ndef = 0, ngiv = 0;
  int stat[3] = {0, 0, 0};
  double dqdtime = 0.0;
  float tarray2[2];
  float time3 = 0.0f, time4 = 0.0f;
  int iter = 2;
  int nfail = 0;
  int ndiv = 2 * (n0 - i0);

  const std::int64_t npass = std::int64_t(n) + 1;
  for (std::int64_t iwhila = 1; iwhila <= npass; ++iwhila) {
    if (n0 < 1) goto done;

    // The last unreduced block and its shift.
    desig = 0.0;
    sigma = n0 == n ? 0.0 : -z(4 * n0 - 1);
    if (sigma < 0.0) {
      info = 1;
      return;
    }
    {
      double emax = 0.0;
      double qmin = z(4 * n0 - 3);
      qmax = qmin;
      int i4;
      for (i4 = 4 * n0; i4 >= 8; i4 -= 4) {
        if (z(i4 - 5) <= 0.0) break;
        if (qmin >= 4.0 * emax) {
          qmin = ::dmin(qmin, z(i4 - 3));
          emax = dmax(emax, z(i4 - 5));
        }
        qmax = dmax(qmax, z(i4 - 7) + z(i4 - 5));
      }
      if (i4 < 8) i4 = 4;
      i0 = i4 / 4;
      pp = 0;

      // Flip the block when its smallest pivot lies near its top.
      if (n0 - i0 > 1) {
        double dee = z(4 * i0 - 3);
        double deemin = dee;
        int kmin = i0;
        for (int j4 = 4 * i0 + 1; j4 <= 4 * n0 - 3; j4 += 4) {
          dee = z(j4) * (dee / (dee + z(j4 - 2)));
          if (dee <= deemin) {
            deemin = dee;
            kmin = (j4 + 3) / 4;
          }
        }
        if (2 * (kmin - i0) < n0 - kmin && deemin <= 0.5 * z(4 * n0 - 3)) {
          const int ipn4 = 4 * (i0 + n0);
          pp = 2;
          for (int j4 = 4 * i0; j4 <= 2 * (i0 + n0 - 1); j4 += 4) {
            double t = z(j4 - 3);
            z(j4 - 3) = z(ipn4 - j4 - 3);
            z(ipn4 - j4 - 3) = t;
            t = z(j4 - 2);
            z(j4 - 2) = z(ipn4 - j4 - 2);
            z(ipn4 - j4 - 2) = t;
            t = z(j4 - 1);
            z(j4 - 1) = z(ipn4 - j4 - 5);
            z(ipn4 - j4 - 5) = t;
            t = z(j4);
            z(j4) = z(ipn4 - j4 - 4);
            z(ipn4 - j4 - 4) = t;
          }
        }
      }

      dmin = -dmax(0.0, qmin - 2.0 * std::sqrt(qmin) * std::sqrt(emax));
    }

    {
      int ri = 0;
      const std::int64_t nbig = std::int64_t(10000) * (n0 - i0 + 1);
      std::int64_t iwhilb;
      for (iwhilb = 1; iwhilb <= nbig; ++iwhilb) {
        if (i0 > n0) break;

        // Step: shifted, or in the dqd variant zero-shift on large blocks.
        if (v == Variant::aggdef2_dqd) {
          time3 = cpu_time(tarray2);
          if (ri == 0 || sigma == 0.0 || n0 - i0 < 2 * rk) {
            dlasq3(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype,
                   dmin1, dmin2, dn, dn1, dn2, g, tau);
          } else {
            dlasq3z(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, ndiv, ieee, ttype, dmin1,
                    dmin2, dn, dn1, dn2, g, tau);
            iter += 1;
            time4 = cpu_time(tarray2);
            dqdtime = (dqdtime + time4) - time3;
          }
        } else {
          dlasq3(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype,
                 dmin1, dmin2, dn, dn1, dn2, g, tau);
        }

        ri += 1;
        pp = 1 - pp;
        const int i00 = i0;
        if (pp != 0) continue;

        // Split the block where a coupling has become negligible.
        if (n0 - i0 >= 3 && (z(4 * n0) <= tol2 * qmax || z(4 * n0 - 1) <= tol2 * sigma)) {
          int splt = i0 - 1;
          qmax = z(4 * i0 - 3);
          double emin = z(4 * i0 - 1);
          double oldemn = z(4 * i0);
          for (int i4 = 4 * i0; i4 <= 4 * (n0 - 3); i4 += 4) {
            if (z(i4) <= tol2 * z(i4 - 3) || z(i4 - 1) <= tol2 * sigma) {
              z(i4 - 1) = -sigma;
              splt = i4 / 4;
              qmax = 0.0;
              emin = z(i4 + 3);
              oldemn = z(i4 + 4);
            } else {
              qmax = dmax(qmax, z(i4 + 1));
              emin = ::dmin(emin, z(i4 - 1));
              oldemn = ::dmin(oldemn, z(i4));
            }
          }
          z(4 * n0 - 1) = emin;
          z(4 * n0) = oldemn;
          i0 = splt + 1;
        }
        if (i0 != i00) {
          ri = 0;
          continue;
        }

        // Window deflation, at most every 300 steps on blocks of more than
        // 2 rk rows. Windows start at 11 rows and need the row above them.
        if (ri <= 299 || n0 - i0 + 1 <= 2 * rk) continue;
        if (n0 < 12) {
          ri = 0;
          continue;
        }
        time3 = cpu_time(tarray2);
        bool ready = true;
        for (int i = 2; i <= 10; ++i) {
          if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3)) {
            ready = false;
            break;
          }
        }
        if (!ready) {
          ri = 0;
          continue;
        }
        const int kk3 = n0;
        for (;;) {
          // Window size: the bottom rows until the e/q ratios multiply
          // below eps^2 or a coupling exceeds its q.
          int i = 11;
          const int last = n0 - 10 < rk ? n0 - 10 : rk;
          if (svd_based) {
            float rr = 1.0f;
            for (; i <= last; ++i) {
              rr = float((z(4 * (n0 - i) - 1) * double(rr)) / z(4 * (n0 - i) - 3));
              if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3) || double(rr) < eps * eps) break;
            }
          } else {
            double rr = 1.0;
            for (; i <= last; ++i) {
              rr = (z(4 * (n0 - i) - 1) * rr) / z(4 * (n0 - i) - 3);
              if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3) || rr < eps * eps) break;
            }
          }
          const int rkhere = i;
          // The window and the row above it must lie in the active block:
          // rows above i0 belong to blocks with other shifts, and i0 - 1
          // carries their split mark. Repeated calls walk n0 upwards.
          if (n0 - rkhere < i0) break;

          const int n0pre = svd_based ? nele : stat[1];
          if (svd_based) {
            aggdef1(zp, n, n0, sigma, rk0, rkhere, ndef, nele, svd_time);
          } else {
            aggdef3i(zp, n, n0, sigma, rkhere, rkhere, stat, svd_time);
          }
          const int growth = (svd_based ? nele : stat[1]) - n0pre;
          if (growth > 2 && 3 * rk < n0) {
            n0 -= growth;
          } else {
            break;
          }
        }
        n0 = kk3;
        if (!svd_based) {
          ndef = stat[0];
          nele = stat[1];
          ngiv = stat[2];
        }
        time4 = cpu_time(tarray2);
        adf_time = (adf_time + double(time4)) - double(time3);
        ri = 0;
      }
      if (iwhilb > nbig) {
        info = 2;
        return;
      }
    }
  }
  info = 3;
  return;

done:
  // Gather the values, sort them and write the statistics.
  for (int k = 2; k <= n; ++k) z(k) = z(4 * k - 3);
  dlasrt("D", n, zp, iinfo);
  e = 0.0;
  for (int k = n; k >= 1; --k) e += z(k);
  z(2 * n + 1) = trace;
  z(2 * n + 2) = e;
  z(2 * n + 3) = double(iter);
  z(2 * n + 4) = double(ndiv) / (double(n) * double(n));
  z(2 * n + 5) = 100.0 * double(nfail) / double(iter);
  z(2 * n + 6) = double(nele);

  line(" # of aggressive deflation:", ndef);
  line(" # of deflated elements   :", nele);
  line(" # of givens rotations,divisions:", ngiv, ndiv);
  line(" svd and aggdef time      :", svd_time, adf_time);
  if (v == Variant::aggdef2_dqd) line(" dqd time      :", dqdtime);
}

}  // namespace

void dlasqd20(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
              const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd2_body(Variant::aggdef1_dqds, n, rk, rk0, z, info, adf_time);
}

void dlasqdd2(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
              const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd2_body(Variant::aggdef2_dqds, n, rk, rk0, z, info, adf_time);
}

void dlasqd2(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
             const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd2_body(Variant::aggdef2_dqd, n, rk, rk0, z, info, adf_time);
}
