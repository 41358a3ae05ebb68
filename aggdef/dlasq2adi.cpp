// dqds on the compact copy of a deflation window, with the window test after
// every value the copy deflates at its bottom: the value is tried as a shift
// on the window itself (in the core's array), and if the leading part stays
// positive, its last q vanishes and the spike left above it can be chased up
// to a negligible size, the value is split off the bottom of the window.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "aggdef.h"
#include "arr1.h"
#include "dqds_state.h"
#include "qd_array.h"
#include "qd_constants.h"

namespace {

// Steps allowed per row of a block of the copy before the run gives up: a
// window's values come in a few steps each, and a stalled run is not worth
// more (the window then simply deflates less).
constexpr std::int64_t copy_steps_per_row = 30;

// The window test keeps two values through one run: elements 1..j of the
// window are not yet deflated and carry the shift s2; below them sit the
// deflated values, each with a zero e above it.

// Tries the eigenvalue s1 of the copy on the window w (window size n).
// Returns true when the run on the copy may go on.
bool window_test(const double& s1, const int& n, double* wp, const double& sigmag,
                 const double& qnk, const double& enk, window_counts& c, double* zprep,
                 int& j, double& s2) {
  Z1 w{wp};
  Z1 zpre{zprep};
  const double eps = qd_eps;
  const int jj = j;

  // Shift the leading part further by the increment (stqdsi's transform),
  // keeping a copy of each row before it changes. The shifted part must stay
  // positive (a NaN is not) and its last q vanish; otherwise it is put back
  // exactly as it was, and the shift stops at the first entry that fails.
  const double s = s1 - s2;
  const double s2pre = s2;
  s2 = s1;
  // Puts rows 1..rows of the leading part back as they were before this test.
  const auto restore = [&](int rows) {
    for (int i = 1; i <= rows; ++i) {
      w(4 * i - 3) = zpre(2 * i - 1);
      w(4 * i - 1) = zpre(2 * i);
    }
    s2 = s2pre;
  };
  double d = -s;
  for (int i = 1; i <= jj - 1; ++i) {
    const double qd = w(4 * i - 3);
    const double qe = w(4 * i - 1);
    zpre(2 * i - 1) = qd;
    zpre(2 * i) = qe;
    const double q = qd + d;
    const double e = (qd / q) * qe;
    w(4 * i - 3) = q;
    w(4 * i - 1) = e;
    if (!(q > 0.0) || !(e > 0.0)) {
      restore(i);
      return false;
    }
    d = (qe / q) * d - s;
  }
  zpre(2 * jj - 1) = w(4 * jj - 3);
  w(4 * jj - 3) = w(4 * jj - 3) + d;

  const double tol = std::sqrt(double(n)) * eps * (sigmag + s2);
  // The whole leading part back, the last q too.
  const auto restore_all = [&] {
    restore(jj - 1);
    w(4 * jj - 3) = zpre(2 * jj - 1);
  };
  if (!(std::fabs(w(4 * jj - 3)) < tol)) {
    restore_all();
    return false;
  }

  // Follow the spike upwards, reading only, until it is negligible against
  // the element at its position; the last check is against the row above.
  // The norms of the chase's rotations are those met on the way (kept in
  // zpre after the saved part), so the chase below is no chain of divisions.
  const double nn = double(std::int64_t(n) * n);
  double* const norms = zprep + 2 * std::ptrdiff_t(n) + 1;  // norms[i] for row i
  int offi = jj - 2;
  double offv = w(4 * (jj - 1) - 1);
  for (;;) {
    const double qa = offi >= 1 ? w(4 * offi - 3) : qnk;
    const double ea = offi >= 1 ? w(4 * offi - 1) : enk;
    if ((offv / tol) * (qa + ea) < nn * tol) {
      offv = 0.0;
      break;
    }
    if (offi <= 0) break;
    const double offv2 = w(4 * (offi + 1) - 3);
    const double nrm = offv + offv2;
    norms[offi] = nrm;
    offv = w(4 * offi - 1) * (offv / nrm);
    offi = offi - 1;
  }
  if (offv != 0.0) {
    // Rejected. The finish shifts the leading part back by s2: its positive
    // entries stay positive, and the last q, which may be negative, comes
    // back at least as large as q + s2. Should that be negative, the core
    // would get a negative entry, on which the step routine's retry loop
    // never ends (its zero-shift fallback fails again and again): the part
    // goes back to its state before the test instead.
    if (!(w(4 * jj - 3) + s2 >= 0.0)) restore_all();
    return false;
  }

  // Accept: carry out the chase, then split the value off at the bottom.
  // Each rotation reads entries that no rotation before it has written.
  c.values += 1;
  for (int i = jj - 2; i >= offi + 1; --i) {
    c.rotations += 1;
    const double nrm = norms[i];
    w(4 * i - 1) = (w(4 * (i + 1) - 3) / nrm) * w(4 * i - 1);
    w(4 * (i + 1) - 3) = nrm;
  }
  w(4 * jj - 3) = s2;
  w(4 * (jj - 1) - 1) = 0.0;
  j = jj - 1;
  return j > 2;
}

// Shifts the undeflated leading part of the window back by the shift it carries.
void window_finish(double* wp, const int& j, const double& s2) {
  if (s2 != 0.0) {  // a NaN counts as nonzero
    Z1 w{wp};
    const double back = -s2;
    stqdsi(back, j, &w(1), &w(3), 4);
  }
}

// The run itself; every return leaves zpre to the caller to release.
void run(const int& n, double* zp, double* wp, const double& sigmag, window_counts& c,
         const double& qnk, const double& enk, int& info, double* zpre) {
  Z1 z{zp};
  info = 0;

  // The e below the window plays no part; nothing to do without couplings.
  z(2 * n) = 0.0;
  double e = 0.0;
  for (int k = 2; k <= 2 * n - 2; k += 2) e += z(k);
  if (e == 0.0) return;
  double d = 0.0;
  for (int k = 1; k <= 2 * n - 1; k += 2) d += z(k);
  if (d + e == 0.0) return;

  // Four entries per row, reversed when the last q is much the larger, and
  // two dqd sweeps that mark negligible couplings as splits.
  double ends[2];
  qd_begin(zp, n, ends);
  dqds_state s;
  s.n0 = n;
  dqds_counts counts;  // the copy's, not reported
  int j = n;
  double s2 = 0.0;

  const std::int64_t npass = std::int64_t(n) + 1;
  for (std::int64_t iwhila = 1; iwhila <= npass; ++iwhila) {
    if (s.n0 < 1) {
      window_finish(wp, j, s2);
      return;
    }
    // The last unreduced block of the copy, flipped when its smallest pivot
    // lies near its top.
    if (!s.begin_block(zp, n)) {
      info = 1;
      window_finish(wp, j, s2);
      return;
    }

    const std::int64_t nbig = copy_steps_per_row * (s.n0 - s.i0 + 1);
    std::int64_t iwhilb;
    for (iwhilb = 1; iwhilb <= nbig; ++iwhilb) {
      if (s.i0 > s.n0) break;

      const int i0in = s.i0;
      const int n0in = s.n0;
      dqds_shifted_step(zp, s, counts);

      // A value deflated at the bottom of the copy: try it on the window.
      if (s.i0 == i0in && s.n0 != n0in) {
        const double s1 = z(4 * n0in - 3);
        if (!window_test(s1, n, wp, sigmag, qnk, enk, c, zpre, j, s2)) {
          window_finish(wp, j, s2);
          return;
        }
      }

      s.pp = 1 - s.pp;

      if (s.pp == 0 && qd_split_due(zp, s.i0, s.n0, s.sigma, s.qmax)) {
        qd_split(zp, s.i0, s.n0, s.sigma, s.qmax);
      }
    }
    if (iwhilb > nbig) {
      // Step limit of a block. The leading part is shifted back all the same,
      // so the window stays a faithful qd form of its matrix.
      info = 2;
      window_finish(wp, j, s2);
      return;
    }
  }
  info = 3;
  window_finish(wp, j, s2);
}

}  // namespace

void dlasq2adi(const int& n, double* z, double* w, const double& sigmag, window_counts& c,
               const double& qnk, const double& enk, int& info) {
  // Saved leading part of the window, 2n+1 doubles, and the norms of the
  // chase, n more, counted in 64 bits so that the count cannot wrap; it is
  // negative only for a negative n. The failures reach the caller:
  // std::bad_array_new_length for a negative count, std::bad_alloc when
  // memory runs out.
  const std::unique_ptr<double[]> zpre(new double[3 * std::int64_t(n) + 1]);
  run(n, z, w, sigmag, c, qnk, enk, info, zpre.get());
}
