// Prototype of the adaptive core (knobs from the environment while tuning).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "aedqds.h"
#include "aggdef.h"
#include "arr1.h"
#include "cpu_clock.h"
#include "dlasq3z.h"
#include "lapack.h"
#include "nanmax.h"
#include "qd_array.h"
#include <algorithm>

namespace {

double knob(const char* name, double def) {
  const char* s = std::getenv(name);
  return s ? std::atof(s) : def;
}

struct Knobs {
  double theta, wgrow, wsmax, splitreset, zweight, wcost, imin, imax, istart, zsteps, zwin, swin, margin, probe0, trace, zon, son;
  Knobs() {
    zweight = knob("AQ_ZWEIGHT", 1.0);   // cost of a zero-shift division
    wcost = knob("AQ_WCOST", 8.0);       // window cost per row per value tested
    imin = knob("AQ_IMIN", 8);           // shifted-mode attempt interval bounds
    imax = knob("AQ_IMAX", 1024);
    istart = knob("AQ_ISTART", 32);
    zsteps = knob("AQ_ZSTEPS", 100);     // zero-shift steps between attempts
    zwin = knob("AQ_ZWIN", 1.0);         // zero-mode window: zwin * sqrt(n)
    swin = knob("AQ_SWIN", 10);          // shifted-mode window bound
    margin = knob("AQ_MARGIN", 1.0);     // zero mode kept while its rate >= margin * shifted
    probe0 = knob("AQ_PROBE0", 0.02);    // first probe after this share of n^2 divisions
    trace = knob("AQ_TRACE", 0);
    zon = knob("AQ_ZON", 1);
    son = knob("AQ_SON", 1);
    theta = knob("AQ_THETA", 0.4);       // least values per step-equivalent in zero mode
    wgrow = knob("AQ_WGROW", 1);         // adapt the shifted-mode window
    wsmax = knob("AQ_WSMAX", 1.0);       // shifted window cap: wsmax * sqrt(n)
    splitreset = knob("AQ_SPLITRESET", 1);
  }
};

}  // namespace

void dlasqa2(const int& n, const int& /*rk*/, const int& /*rk0*/, const int& /*rp*/,
             const double& /*sc*/, double* zp, int* /*iwrk*/, int& info, double& adf_time) {
  static const Knobs K;
  const Z1 z{zp};
  info = 0;
  const double eps = dlamch("Precision");
  const double safmin = dlamch("Safe minimum");
  const double tol = eps * 100.0;
  const double tol2 = tol * tol;
  int iinfo = 0;
  adf_time = 0.0;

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
  if (e == 0.0) {
    for (int k = 2; k <= n; ++k) z(k) = z(2 * k - 1);
    dlasrt("D", n, zp, iinfo);
    z(2 * n - 1) = d;
    return;
  }
  const double trace = d + e;
  logical ieee = ilaenv(10, "DLASQ2", "N", 1, 2, 3, 4) == 1;
  if (ieee) ieee = ilaenv(11, "DLASQ2", "N", 1, 2, 3, 4) == 1;

  qd_spread(zp, n);
  int i0 = 1;
  int n0 = n;
  if (1.5 * z(4 * i0 - 3) < z(4 * n0 - 3)) qd_reverse(zp, i0, n0);
  qd_initial_transforms(zp, i0, n0, tol2, safmin);
  int pp = 0;

  int ttype = 0;
  double dmin1 = 0.0, dmin2 = 0.0, dn = 0.0, dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  double dmin = 0.0, sigma = 0.0, desig = 0.0, qmax = 0.0;
  float svd_time = 0.0f;
  int stat[3] = {0, 0, 0};
  int iter = 2;
  int nfail = 0;
  std::int64_t ndiv = 2 * std::int64_t(n0 - i0);
  std::int64_t zdiv = 0;
  double wcost_total = 0.0;

  // Controller state, kept across blocks.
  const int wz = std::max(11, int(K.zwin * std::sqrt(double(n))));
  int ws = std::max(11, int(K.swin));
  const int wsmax = std::max(11, int(K.wsmax * std::sqrt(double(n))));
  int pending = 0;  // window values not yet removed by a step
  double interval = K.istart;   // shifted-mode attempt interval (steps)
  bool zero = false;            // zero-shift mode
  double probe_at = K.probe0 * double(n) * double(n);  // shifted cost before next probe
  double probe_gap = probe_at;
  // Shifted-mode yield, values per cost unit (running sums with decay).
  double s_vals = 0.0, s_cost = 0.0;
  double shifted_cost_since_probe = 0.0;

  const std::int64_t npass = std::int64_t(n) + 1;
  for (std::int64_t iwhila = 1; iwhila <= npass; ++iwhila) {
    if (n0 < 1) goto done;
    desig = 0.0;
    sigma = n0 == n ? 0.0 : -z(4 * n0 - 1);
    if (sigma < 0.0) {
      info = 1;
      return;
    }
    double qmin, emax;
    i0 = qd_find_block(zp, n0, qmin, qmax, emax);
    pp = 0;
    if (n0 - i0 > 1 && qd_flip(zp, i0, n0)) pp = 2;
    dmin = -dmax(0.0, qmin - 2.0 * std::sqrt(qmin) * std::sqrt(emax));

    if (K.trace > 2) std::fprintf(stderr, "B %d\n", n0 - i0 + 1);
    int ri = 0;        // steps since the last attempt or block change
    bool fresh = true; // next step shifted
    double epoch_cost = 0.0;
    int epoch_vals = 0;
    zero = false;
    const std::int64_t nbig = std::int64_t(10000) * (n0 - i0 + 1);
    std::int64_t iwhilb;
    for (iwhilb = 1; iwhilb <= nbig; ++iwhilb) {
      if (i0 > n0) break;
      const int m = n0 - i0 + 1;
      const int n0in = n0;
      int nd = 0;
      if (zero && !fresh && sigma != 0.0 && m > 2 * wz) {
        dlasq3z(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, nd, ieee, ttype, dmin1, dmin2,
                dn, dn1, dn2, g, tau);
        iter += 1;
        zdiv += nd;
        epoch_cost += K.zweight * nd;
      } else {
        dlasq3(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, iter, nd, ieee, ttype, dmin1,
               dmin2, dn, dn1, dn2, g, tau);
        epoch_cost += nd;
        if (!zero) shifted_cost_since_probe += nd;
      }
      fresh = false;
      ndiv += nd;
      {
        int dropped = n0in - n0;
        const int from_window = std::min(dropped, pending);
        pending -= from_window;
        epoch_vals += dropped - from_window;
      }
      ri += 1;
      pp = 1 - pp;
      const int i00 = i0;
      if (pp != 0) continue;
      if (n0 - i0 >= 3 && (z(4 * n0) <= tol2 * qmax || z(4 * n0 - 1) <= tol2 * sigma)) {
        qd_split(zp, i0, n0, tol2, sigma, qmax);
      }
      if (i0 != i00) {
        if (K.splitreset) ri = 0;
        fresh = true;
        zero = false;
        continue;
      }

      // Decide whether to attempt now.
      const int w = zero ? wz : ws;
      const int mm = n0 - i0 + 1;
      if (mm <= 2 * w + 12 || n0 < 24) {
        zero = false;
        continue;
      }
      bool attempt;
      bool probe = false;
      if (zero) {
        attempt = ri >= K.zsteps;
      } else {
        attempt = K.son && ri >= interval;
        if (K.zon && shifted_cost_since_probe >= probe_at && ri >= 2) {
          // Start a zero-shift probe (after an attempt that clears the bottom).
          probe = true;
        }
      }
      if (probe && !attempt) {
        // Enter zero mode without an attempt: the yield is judged at its first attempt.
        if (epoch_cost > 0) {
          s_vals = 0.5 * s_vals + epoch_vals;
          s_cost = 0.5 * s_cost + epoch_cost;
        }
        epoch_cost = 0;
        epoch_vals = 0;
        zero = true;
        ri = 0;
        continue;
      }
      if (!attempt) continue;

      float tarray2[2];
      const float t3 = cpu_time(tarray2);
      bool ready = true;
      for (int i = 2; i <= 10; ++i) {
        if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3)) {
          ready = false;
          break;
        }
      }
      int found = 0;
      double wc = 0.0;
      if (ready) {
        const int kk3 = n0;
        for (;;) {
          int i = 11;
          const int last = n0 - 10 < w ? n0 - 10 : w;
          double rr = 1.0;
          for (; i <= last; ++i) {
            rr = (z(4 * (n0 - i) - 1) * rr) / z(4 * (n0 - i) - 3);
            if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3) || rr < eps * eps) break;
          }
          const int rkhere = i;
          if (n0 - rkhere < i0) break;
          const int n0pre = stat[1];
          aggdef3i(zp, n, n0, sigma, rkhere, rkhere, stat, svd_time);
          const int growth = stat[1] - n0pre;
          wc += K.wcost * rkhere * (growth + 2);
          found += growth;
          if (growth > 2 && n0 - growth - i0 > 2 * w + 12) {
            n0 -= growth;
          } else {
            break;
          }
        }
        n0 = kk3;
      }
      const float t4 = cpu_time(tarray2);
      adf_time = (adf_time + double(t4)) - double(t3);
      wcost_total += wc;
      epoch_cost += wc;
      epoch_vals += found;
      pending += found;
      const double value_cost = mm;  // a shifted step's cost, for scale

      if (zero) {
        // Zero mode: keep it while its yield matches the shifted mode's.
        const double zrate = epoch_vals / epoch_cost;
        const double srate = s_cost > 0 ? s_vals / s_cost : 0.0;
        if (K.trace)
          std::fprintf(stderr, "Z m=%d found=%d cost=%.3g zrate=%.3g srate=%.3g\n", mm, found,
                       epoch_cost, zrate * value_cost, srate * value_cost);
        if (zrate * value_cost < K.theta || zrate < K.margin * srate) {
          zero = false;
          probe_gap *= 2.0;
          probe_at = probe_gap;
        } else {
          probe_gap = K.probe0 * double(n) * double(n);
          probe_at = probe_gap;
        }
        shifted_cost_since_probe = 0.0;
      } else {
        if (K.trace > 1)
          std::fprintf(stderr, "S m=%d found=%d interval=%.0f\n", mm, found, interval);
        s_vals = 0.5 * s_vals + epoch_vals;
        s_cost = 0.5 * s_cost + epoch_cost;
        // Back the interval off when the attempt found little, bring it back when it paid.
        if (found * value_cost >= 4.0 * wc && found > 0) {
          interval = std::max(K.imin, interval * 0.5);
        } else {
          interval = std::min(K.imax, interval * 2.0);
        }
        if (probe) {
          zero = true;
        }
        if (K.wgrow && ready) {
          if (2 * found >= w) ws = std::min(wsmax, 2 * ws);
          else if (8 * found < w) ws = std::max(11, ws / 2);
        }
      }
      epoch_cost = 0.0;
      epoch_vals = 0;
      ri = 0;
      fresh = true;
    }
    if (iwhilb > nbig) {
      info = 2;
      return;
    }
  }
  info = 3;
  return;

done:
  for (int k = 2; k <= n; ++k) z(k) = z(4 * k - 3);
  dlasrt("D", n, zp, iinfo);
  e = 0.0;
  for (int k = n; k >= 1; --k) e += z(k);
  z(2 * n + 1) = trace;
  z(2 * n + 2) = e;
  z(2 * n + 3) = double(iter);
  z(2 * n + 4) = double(ndiv) / (double(n) * double(n));
  z(2 * n + 5) = 100.0 * double(nfail) / double(iter);
  z(2 * n + 6) = double(stat[1]);
  if (K.trace)
    std::fprintf(stderr, "ndiv/n2=%.4f zdiv/n2=%.4f wcost/n2=%.4f nele=%d ndef=%d\n",
                 double(ndiv) / n / n, double(zdiv) / n / n, wcost_total / n / n, stat[1],
                 stat[0]);
}
