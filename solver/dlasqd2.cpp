// The three dqds cores. They share one body and differ in the "Reverse!"
// line of the set-up, the step routine and the window deflation strategy.
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "aedqds.h"
#include "aedqds/history.hpp"
#include "aggdef.h"
#include "arr1.h"
#include "automatic.h"
#include "core_prologue.h"
#include "cpu_clock.h"
#include "dlasq3z.h"
#include "dlasqd_core.h"
#include "dqd_pipeline.h"
#include "history_log.h"
#include "lapack.h"
#include "nanmax.h"
#include "qd_array.h"
#include "solver_lines.h"

namespace {

using Variant = core_variant;

void dlasqd2_body(Variant v, const int& n, const int& rk, const int& rk0, double* zp,
                  int& info, double& adf_time, core_stats* stats,
                  std::vector<aedqds::history_point>* history,
                  int in_flight = dqd_max_in_flight) {
  const Z1 z{zp};
  const bool svd_based = v == Variant::aggdef1_dqds;

  info = 0;
  const double eps = dlamch("Precision");
  const double safmin = dlamch("Safe minimum");
  const double tol = eps * 100.0;
  const double tol2 = tol * tol;
  int iinfo = 0;

  double trace = 0.0;
  if (!core_prologue(n, zp, info, trace)) return;

  logical ieee = ilaenv(10, "DLASQ2", "N", 1, 2, 3, 4) == 1;
  if (ieee) ieee = ilaenv(11, "DLASQ2", "N", 1, 2, 3, 4) == 1;

  qd_spread(zp, n);

  int i0 = 1;
  int n0 = n;

  // Reverse when the last q is larger than the first, as dlasq2 does. The
  // shifted step forms its last two pivots as q * (d / (d + e)), which
  // underflows when a tiny value's pivot meets a coupling 1e308 times larger:
  // the value is then lost, in either orientation now and then. Starting
  // where dlasq2 starts keeps such losses to the matrices where dlasq1 loses
  // the value too.
  if (1.5 * z(4 * i0 - 3) < z(4 * n0 - 3)) {
    if (!svd_based) solver_line("Reverse!", z(4 * i0 - 3), z(4 * n0 - 3));
    qd_reverse(zp, i0, n0);
  }

  // Two initial dqd transforms, marking negligible couplings as splits.
  qd_initial_transforms(zp, i0, n0, tol2, safmin);
  int pp = 0;

  // Step state, counters and timers.
  int ttype = 0;
  double dmin1 = 0.0, dmin2 = 0.0, dn = 0.0, dn1 = 0.0, dn2 = 0.0, g = 0.0, tau = 0.0;
  double dmin = 0.0, sigma = 0.0, desig = 0.0, qmax = 0.0;
  adf_time = 0.0;
  float svd_time = 0.0f;
  // Counters in 64 bits: divisions pass 2^31 from order 40000 on.
  std::int64_t nele = 0, ndef = 0, ngiv = 0;
  double dqdtime = 0.0;
  float tarray2[2];
  float time3 = 0.0f, time4 = 0.0f;
  std::int64_t iter = 2;
  std::int64_t nfail = 0;
  history_log hist{history, n};
  std::int64_t ndiv = 2 * std::int64_t(n0 - i0);
  // Room for the zero-shift steps in flight to keep their input; without it
  // they are taken one at a time.
  std::vector<double> dqd_keep;
  if (v == Variant::aggdef2_dqd && in_flight > 1) {
    try {
      dqd_keep.resize(dqd_keep_size(n));
    } catch (const std::bad_alloc&) {
    }
  }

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
    i0 = qd_block_start(zp, n0, pp, dmin, qmax);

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
            // Several zero-shift steps at once when nothing comes between
            // them; each but the last is counted here as one pass.
            iwhilb += dqd_zero_shift_steps(i0, n0, zp, pp, dmin, sigma, desig, ndiv, dmin1,
                                           dmin2, dn, dn1, dn2, tau, iter, ri, qmax, rk,
                                           in_flight, nbig - iwhilb + 1,
                                           dqd_keep.empty() ? nullptr : dqd_keep.data(),
                                           &hist) -
                      1;
            iter += 1;
            time4 = cpu_time(tarray2);
            dqdtime = (dqdtime + time4) - time3;
          }
        } else {
          dlasq3(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype,
                 dmin1, dmin2, dn, dn1, dn2, g, tau);
        }
        hist.steps(iter, n0);

        ri += 1;
        pp = 1 - pp;
        const int i00 = i0;
        if (pp != 0) continue;

        // Split the block where a coupling has become negligible.
        if (n0 - i0 >= 3 && (z(4 * n0) <= tol2 * qmax || z(4 * n0 - 1) <= tol2 * sigma)) {
          qd_split(zp, i0, n0, tol2, sigma, qmax);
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
        const std::int64_t nele0 = nele;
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

          // The strategies count one call in 32 bits; the totals are 64-bit.
          int stat[3] = {0, 0, 0};  // calls, values deflated, chasing steps
          if (svd_based) {
            aggdef1(zp, n, n0, sigma, rk0, rkhere, stat[0], stat[1], svd_time);
          } else {
            aggdef3i(zp, n, n0, sigma, rkhere, rkhere, stat, svd_time);
          }
          ndef += stat[0];
          nele += stat[1];
          ngiv += stat[2];
          const int growth = stat[1];
          if (growth > 2 && 3 * rk < n0) {
            n0 -= growth;
          } else {
            break;
          }
        }
        n0 = kk3;
        hist.window(iter, nele - nele0);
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
  qd_write_slots(zp, n, trace, iter, ndiv, nfail, nele);
  if (stats != nullptr) {
    *stats = core_stats{iter, ndiv, nfail, ndef, nele, ngiv, svd_time, adf_time, dqdtime};
  }

  solver_line(" # of aggressive deflation:", ndef);
  solver_line(" # of deflated elements   :", nele);
  solver_line(" # of givens rotations,divisions:", ngiv, ndiv);
  solver_line(" svd and aggdef time      :", svd_time, adf_time);
  if (v == Variant::aggdef2_dqd) solver_line(" dqd time      :", dqdtime);
}

}  // namespace

void dlasqd_core(core_variant v, const int& n, const int& rk, const int& rk0, double* z,
                 int& info, double& adf_time, core_stats* stats,
                 std::vector<aedqds::history_point>* history) {
  if (v == core_variant::automatic) {
    automatic_stats st;
    st.iter = -1;  // stays so unless the core iterates to completion
    automatic_core(n, z, info, adf_time, stats != nullptr ? &st : nullptr, history);
    if (stats != nullptr && st.iter >= 0) {
      *stats = core_stats{st.iter, st.ndiv, st.nfail, st.ndef, st.nele, st.ngiv, 0.0, st.adf_time,
                          0.0};
    }
    return;
  }
  dlasqd2_body(v, n, rk, rk0, z, info, adf_time, stats, history);
}

void dlasqd20(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
              const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd2_body(Variant::aggdef1_dqds, n, rk, rk0, z, info, adf_time, nullptr, nullptr);
}

void dlasqdd2(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
              const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd2_body(Variant::aggdef2_dqds, n, rk, rk0, z, info, adf_time, nullptr, nullptr);
}

void dlasqd2(const int& n, const int& rk, const int& rk0, const int& /*rp*/,
             const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  dlasqd2_body(Variant::aggdef2_dqd, n, rk, rk0, z, info, adf_time, nullptr, nullptr);
}

void dlasqd2_in_flight(const int& m, const int& n, const int& rk, const int& rk0, double* z,
                       int& info, double& adf_time, core_stats* stats,
                       std::vector<aedqds::history_point>* history) {
  dlasqd2_body(Variant::aggdef2_dqd, n, rk, rk0, z, info, adf_time, stats, history, m);
}
