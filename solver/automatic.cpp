// The automatic core: on large blocks, epochs of zero-shift steps (several
// in flight) each closed by a large window, while they deflate anything; on
// the others shifted dqds with dqds-based window deflation whose schedule
// adapts to what the windows find.
//
// The decisions use counts only (divisions, rows, values found), never the
// clock, so a matrix always gives the same values bit for bit.
#include "automatic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "aggdef.h"
#include "arr1.h"
#include "core_prologue.h"
#include "cpu_clock.h"
#include "dqd_pipeline.h"
#include "history_log.h"
#include "lapack.h"
#include "nanmax.h"
#include "qd_array.h"

namespace {

// The split scan runs over the whole block each time the bottom coupling has
// become negligible; on large blocks that rarely split that is a tenth of the
// time. On blocks of more than split_backoff_rows rows it runs at every
// split_every-th such occasion, doubling (up to split_every_max) after scans
// that found no split and back to 1 after one that did and at a new block.
// (On smaller blocks a missed split costs more than the scans it saves.)
constexpr int split_every_max = 16;
constexpr int split_backoff_rows = 3000;
// Steps between window attempts in the shifted mode: halved after an attempt
// that paid for itself four times over, doubled after one that did not.
constexpr int interval_min = 8;
constexpr int interval_max = 1024;
constexpr int interval_start = 32;
// Window bound: at least 10, at most floor(sqrt(n)); doubled when an attempt
// deflated half the window, halved when it deflated less than an eighth. A
// bound w gives windows of 11 to w + 1 rows (the readiness test reads 10),
// so the scratch is that of the dqd variant, 4 max(floor(sqrt(n)) + 1, 11).
constexpr int window_min = 10;
// Cost of a window attempt in divisions: per window row and value tested
// (measured: the window's own dqds, the shifted copies and the chase).
constexpr double window_cost = 8.0;
// Zero-shift epochs, on blocks that hold two of the largest windows: a
// shifted step, then zero_steps zero-shift steps (several in flight), then an
// attempt with the largest window. With the steps in flight a zero-shift
// division costs about a quarter of a shifted one (1.8 ns a row against
// 6.7 ns one transform at a time), and the windows catch what the zero-shift
// steps bring down: on every matrix measured the epochs beat the shifted
// mode. After zero_fruitless epochs in a row that deflated
// nothing at all (neither their steps nor their windows) the block goes to
// the shifted mode for zero_rest n^2 divisions, doubled each time, before
// epochs resume (the first epochs of a block often find nothing yet).
constexpr int zero_steps = 100;
constexpr int zero_fruitless = 32;
constexpr double zero_rest = 0.01;

struct controller {
  int interval = interval_start;
  int window = window_min;  // shifted-mode window bound
  int cap = window_min;     // largest window
  bool zero = false;        // in a zero-shift epoch
  int fruitless = 0;        // epochs in a row that deflated nothing
  double rest = 0.0;        // shifted work after fruitless epochs
  double rest_left = 0.0;   // of which still to go before epochs resume
  // Values deflated in the current epoch, since the last attempt.
  std::int64_t vals = 0;
  int pending = 0;  // values a window deflated that the steps have yet to remove
  int split_every = 1;  // scan at every split_every-th occasion
  int split_due = 0;    // occasions since the last scan
};

}  // namespace

void automatic_core(const int& n, double* zp, int& info, double& adf_time,
                    automatic_stats* stats, std::vector<aedqds::history_point>* history) {
  const Z1 z{zp};
  adf_time = 0.0;
  double trace = 0.0;
  if (!core_prologue(n, zp, info, trace)) return;

  const double eps = dlamch("Precision");
  const double safmin = dlamch("Safe minimum");
  const double tol2 = (eps * 100.0) * (eps * 100.0);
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
  std::int64_t iter = 2, ndiv = 2 * std::int64_t(n - 1), nfail = 0, zsteps = 0;
  std::int64_t ndef = 0, nele = 0, ngiv = 0;
  const double n2 = double(n) * double(n);

  history_log hist{history, n};
  // Room for the zero-shift steps in flight to keep their input, taken at
  // the first zero-shift epoch; without it they are taken one at a time.
  std::vector<double> keep;
  bool keep_failed = false;
  controller c;
  c.cap = std::max(window_min, int(std::sqrt(double(n))));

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

    int ri = 0;         // steps since the last attempt, split or block start
    bool fresh = true;  // the next step is a shifted one
    c.zero = false;
    c.vals = 0;
    c.pending = 0;
    c.split_every = 1;
    c.split_due = 0;
    const std::int64_t nbig = std::int64_t(10000) * (n0 - i0 + 1);
    std::int64_t iwhilb;
    for (iwhilb = 1; iwhilb <= nbig; ++iwhilb) {
      if (i0 > n0) break;

      // Step: zero-shift inside a zero-shift epoch, else shifted. Zero-shift
      // steps run several in flight, up to the epoch's window attempt; the
      // steps before the last are counted by the pipeline, the last here.
      const int n0in = n0;
      const std::int64_t ndiv0 = ndiv;
      if (c.zero && !fresh && sigma != 0.0 && n0 - i0 + 1 > 2 * c.cap + 12) {
        if (keep.empty() && !keep_failed) {
          try {
            keep.resize(dqd_keep_size(n));
          } catch (const std::bad_alloc&) {
            keep_failed = true;  // one at a time, then
          }
        }
        const std::int64_t budget = std::min<std::int64_t>(std::max(zero_steps - ri, 1),
                                                           nbig - iwhilb + 1);
        const int taken = dqd_zero_shift_steps(
            i0, n0, zp, pp, dmin, sigma, desig, ndiv, dmin1, dmin2, dn, dn1, dn2, tau, iter, ri,
            qmax, c.cap + 6, dqd_max_in_flight, budget, keep.empty() ? nullptr : keep.data(),
            &hist);
        iwhilb += taken - 1;
        iter += 1;
        zsteps += taken;
      } else {
        dlasq3(i0, n0, zp, pp, dmin, sigma, desig, qmax, nfail, iter, ndiv, ieee, ttype, dmin1,
               dmin2, dn, dn1, dn2, g, tau);
        if (!c.zero) c.rest_left -= double(ndiv - ndiv0);
      }
      hist.steps(iter, n0);
      fresh = false;
      // Rows the step removed, less those a window had already deflated.
      const int dropped = n0in - n0;
      const int known = std::min(dropped, c.pending);
      c.pending -= known;
      c.vals += dropped - known;

      ri += 1;
      pp = 1 - pp;
      const int i00 = i0;
      if (pp != 0) continue;

      // Split the block where a coupling has become negligible (the scan
      // backs off while it finds none).
      if (n0 - i0 >= 3 && (z(4 * n0) <= tol2 * qmax || z(4 * n0 - 1) <= tol2 * sigma) &&
          (n0 - i0 < split_backoff_rows || ++c.split_due >= c.split_every)) {
        qd_split(zp, i0, n0, tol2, sigma, qmax);
        c.split_due = 0;
        c.split_every = i0 != i00 ? 1 : std::min(split_every_max, 2 * c.split_every);
      }
      if (i0 != i00) {
        ri = 0;
        fresh = true;
        c.zero = false;
        continue;
      }

      // Window deflation: when the interval has passed, or a zero-shift
      // epoch has ended, on blocks that hold two windows and the rows the
      // readiness test reads.
      const int w = c.zero ? c.cap : c.window;
      const int m = n0 - i0 + 1;
      if (m <= 2 * w + 12 || n0 < 24) {
        c.zero = false;
        continue;
      }
      if (!c.zero && c.rest_left <= 0.0) {
        // A zero-shift epoch begins here.
        c.vals = 0;
        c.zero = true;
        ri = 0;
        continue;
      }
      if (ri < (c.zero ? zero_steps : c.interval)) continue;

      float tarray[2];
      const float t3 = cpu_time(tarray);
      // Readiness: no coupling above its q in rows n0-10 .. n0-2.
      bool ready = true;
      for (int i = 2; i <= 10; ++i) {
        if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3)) {
          ready = false;
          break;
        }
      }
      int found = 0;
      double wcost = 0.0;
      if (ready) {
        const int kk3 = n0;
        for (;;) {
          // Window: the bottom rows until the e/q ratios multiply below
          // eps^2 or a coupling exceeds its q, at most w + 1 of them.
          int i = 11;
          const int last = n0 - 10 < w ? n0 - 10 : w;
          double rr = 1.0;
          for (; i <= last; ++i) {
            rr = (z(4 * (n0 - i) - 1) * rr) / z(4 * (n0 - i) - 3);
            if (z(4 * (n0 - i) - 1) > z(4 * (n0 - i) - 3) || rr < eps * eps) break;
          }
          const int rkhere = i;
          if (n0 - rkhere < i0) break;
          // The strategy counts one call in 32 bits; the totals are 64-bit.
          int stat[3] = {0, 0, 0};  // calls, values deflated, chasing steps
          aggdef3i(zp, n, n0, sigma, rkhere, rkhere, stat, svd_time);
          ndef += stat[0];
          nele += stat[1];
          ngiv += stat[2];
          const int growth = stat[1];
          wcost += window_cost * rkhere * (growth + 2);
          found += growth;
          // Many values at once: try the rows above them too.
          if (growth > 2 && n0 - growth - i0 + 1 > 2 * w + 12) {
            n0 -= growth;
          } else {
            break;
          }
        }
        n0 = kk3;
        hist.window(iter, found);
      }
      const float t4 = cpu_time(tarray);
      adf_time = (adf_time + double(t4)) - double(t3);
      c.vals += found;
      c.pending += found;

      if (c.zero) {
        // Zero-shift epochs go on while they deflate anything at all.
        c.fruitless = c.vals == 0 ? c.fruitless + 1 : 0;
        if (c.fruitless >= zero_fruitless) {
          c.fruitless = 0;
          c.zero = false;
          c.rest = std::max(2.0 * c.rest, zero_rest * n2);
          c.rest_left = c.rest;
        }
      } else {
        // Attempt more often while attempts pay, less often when they do not.
        if (found > 0 && double(found) * m >= 4.0 * wcost) {
          c.interval = std::max(interval_min, c.interval / 2);
        } else {
          c.interval = std::min(interval_max, c.interval * 2);
        }
        // Larger windows while they fill, smaller when they find little.
        if (ready) {
          if (2 * found >= w) {
            c.window = std::min(c.cap, 2 * c.window);
          } else if (8 * found < w) {
            c.window = std::max(window_min, c.window / 2);
          }
        }
      }
      c.vals = 0;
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
  // Gather the values, sort them and write the statistics slots.
  // std::sort is several times faster than dlasrt here; NaNs go last, so the
  // order stays strict and weak.
  for (int k = 2; k <= n; ++k) z(k) = z(4 * k - 3);
  std::sort(zp, zp + n, [](double a, double b) { return a > b || (b != b && a == a); });
  qd_write_slots(zp, n, trace, iter, ndiv, nfail, nele);
  if (stats != nullptr) {
    *stats = automatic_stats{iter, ndiv, nfail, ndef, nele, ngiv, zsteps, adf_time};
  }
}

void dlasqa2(const int& n, const int& /*rk*/, const int& /*rk0*/, const int& /*rp*/,
             const double& /*sc*/, double* z, int* /*iwrk*/, int& info, double& adf_time) {
  automatic_core(n, z, info, adf_time, nullptr, nullptr);
}
