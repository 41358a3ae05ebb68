// Skewed zero-shift transforms in flight at once.
//
// Why the ping-pong layout holds under the skew. Transform s reads parity
// p_s = (p + s) mod 2 and writes the other; at its row k it reads e_k and
// q_(k+1) and writes qhat_k, ehat_k, all in row k or k+1. Transform s runs
// two rows behind transform s-1, in the same loop pass:
// - what s reads at row k (ehat_k and qhat_(k+1) of s-1) was written by s-1
//   at rows k and k+1, one and two passes earlier: never a value not yet
//   written;
// - what s writes at row k (q_k and e_k of parity p_(s-1) = p_(s+1)) was last
//   read by s-1 at rows k-1 and k, two and three passes earlier, and is read
//   next by s+1 at rows k-1 and k, one and two passes later: no value is
//   overwritten before every transform that needs it has read it.
// A skew of one row would do the first but make s wait in every pass for
// what s-1 writes in the same pass, chaining the divisions again; two rows
// leave the transforms of one pass independent.
//
// At the bottom the skew meets the decisions between steps. The transforms
// run in lockstep only while the lead is more than `bottom` rows above the
// block's last row; then they are finished one after another, each decision
// of the sequential run taken in its place: the deflation checks of step s
// read rows n0-2..n0 of both parities, which transform s (output parity) and
// s+1 (input parity) must not have reached yet, and which transform s must
// not have read before the checks change them. When a decision needs more
// than that, the steps are taken again from the saved input with fewer
// transforms in flight.
#include "dqd_pipeline.h"

#include <algorithm>
#include <utility>

#include "arr1.h"
#include "dlasq3z.h"
#include "dqd_sweep.h"
#include "lapack.h"

namespace {

// Rows below the lead at which lockstep ends: deflations of up to
// bottom - 1 rows before the next transform are taken without starting over.
constexpr int bottom = 4;

// One transform in flight: its chain and the next row it transforms.
struct Flight {
  dqd::Chain c;
  int next;
  bool started;
};

// The lead keeps what it reads of row r (e_k, q_(k+1)) in `save`, at the
// place of row k: save(2j+1) = q, save(2j+2) = e of row i0+j.
template <int P>
inline void keep(const double* r, double* save) {
  save[1] = r[2 + P];
  save[2] = r[4 + P];
}

template <int P, int... S>
inline void pass(double* r, Flight* f, double* save, double safmin,
                 std::integer_sequence<int, S...>) {
  if (save) keep<P>(r, save);
  (dqd::row<(P + S) % 2>(r - 8 * S, f[S].c, safmin), ...);
}

// Transforms 0..M-1 in lockstep, transform s two rows behind s-1, until the
// lead has transformed rows i0..last (last <= n0-3 of every transform). With
// save, the lead keeps its input of rows i0..last+1 there (see keep).
template <int M, int P>
void lockstep(double* z, int i0, int last, Flight* f, double* save, double safmin) {
  const int lead_rows = last - i0 + 1;
  double* const top = z + 4 * (i0 - 1);
  if (save) save[0] = top[P];
  int t = 0;
  // Start: transform s joins at pass 2s, from the rows s-1 has just written.
  for (; t < lead_rows && t <= 2 * (M - 1); ++t) {
    [&]<int... S>(std::integer_sequence<int, S...>) {
      (
          [&] {
            if (t == 2 * S) f[S].c = dqd::start<(P + S) % 2>(top);
            if (S == 0 && save) keep<P>(top + 4 * t, save + 2 * t);
            if (t >= 2 * S) dqd::row<(P + S) % 2>(top + 4 * (t - 2 * S), f[S].c, safmin);
          }(),
          ...);
    }(std::make_integer_sequence<int, M>());
  }
  // Steady state: all M in flight, chains held in locals.
  if (t < lead_rows) {
    Flight g[M];
    for (int s = 0; s < M; ++s) g[s] = f[s];
    double* r = top + 4 * t;
    double* kept = save ? save + 2 * t : nullptr;
    for (; t < lead_rows; ++t, r += 4) {
      pass<P>(r, g, kept, safmin, std::make_integer_sequence<int, M>());
      if (kept) kept += 2;
    }
    for (int s = 0; s < M; ++s) f[s].c = g[s].c;
  }
  for (int s = 0; s < M; ++s) {
    f[s].started = t > 2 * s;
    f[s].next = i0 + std::max(0, t - 2 * s);
  }
}

void lockstep_any(int m, int p, double* z, int i0, int last, Flight* f, double* save,
                  double safmin) {
  if (last < i0) return;
  switch (2 * m + p) {
    case 2: lockstep<1, 0>(z, i0, last, f, save, safmin); break;
    case 3: lockstep<1, 1>(z, i0, last, f, save, safmin); break;
    case 4: lockstep<2, 0>(z, i0, last, f, save, safmin); break;
    case 5: lockstep<2, 1>(z, i0, last, f, save, safmin); break;
    case 6: lockstep<3, 0>(z, i0, last, f, save, safmin); break;
    case 7: lockstep<3, 1>(z, i0, last, f, save, safmin); break;
    case 8: lockstep<4, 0>(z, i0, last, f, save, safmin); break;
    default: lockstep<4, 1>(z, i0, last, f, save, safmin); break;
  }
}

// Transform f alone from its next row to the end of rows i0..n0.
template <int P>
dqd::Ends finish_alone(double* z, int i0, int n0, Flight& f, double safmin) {
  if (!f.started) f.c = dqd::start<P>(z + 4 * (i0 - 1));
  double* r = z + 4 * (f.next - 1);
  for (int k = f.next; k <= n0 - 3; ++k, r += 4) dqd::row<P>(r, f.c, safmin);
  return dqd::finish<P>(r, f.c, safmin);
}

dqd::Ends finish_any(int p, double* z, int i0, int n0, Flight& f, double safmin) {
  return p == 0 ? finish_alone<0>(z, i0, n0, f, safmin) : finish_alone<1>(z, i0, n0, f, safmin);
}

void store(const dqd::Ends& o, double& dmin, double& dmin1, double& dmin2, double& dn,
           double& dn1, double& dn2) {
  dmin = o.dmin;
  dmin1 = o.dmin1;
  dmin2 = o.dmin2;
  dn = o.dn;
  dn1 = o.dnm1;
  dn2 = o.dnm2;
}

// The step state the steps change, kept for taking them again.
struct Snapshot {
  int n0, pp;
  std::int64_t ndiv, iter;
  int ri;
  double dmin, sigma, desig, dmin1, dmin2, dn, dn1, dn2, tau;
};

}  // namespace

void dqd_sweeps(const int& i0, const int& n0, double* z, const int& pp, const int& m,
                double& dmin, double& dmin1, double& dmin2, double& dn, double& dnm1,
                double& dnm2) {
  if (n0 - i0 - 1 <= 0 || m < 1) return;
  const int mm = std::min(m, dqd_max_in_flight);
  const double safmin = dlamch("Safe minimum");
  Flight f[dqd_max_in_flight] = {};
  for (int s = 0; s < mm; ++s) f[s] = Flight{{}, i0, false};
  lockstep_any(mm, pp, z, i0, n0 - 3, f, nullptr, safmin);
  for (int s = 0; s < mm; ++s)
    store(finish_any((pp + s) % 2, z, i0, n0, f[s], safmin), dmin, dmin1, dmin2, dn, dnm1, dnm2);
}

int dqd_zero_shift_steps(const int& i0, int& n0, double* zp, int& pp, double& dmin,
                         double& sigma, double& desig, std::int64_t& ndiv, double& dmin1,
                         double& dmin2, double& dn, double& dn1, double& dn2, double& tau,
                         std::int64_t& iter, int& ri, const double& qmax, const int& rk, const int& m,
                         const std::int64_t& budget, double* save, history_log* hist) {
  const Z1 z{zp};
  const double eps = dlamch("Precision");
  const double tol2 = (100.0 * eps) * (100.0 * eps);
  const double safmin = dlamch("Safe minimum");

  // The first step's checks, as dlasq3z makes them.
  dlasq3z_deflate(i0, n0, zp, pp, sigma, tol2, i0);
  if (n0 < i0) return 1;
  if (pp == 2) pp = 0;

  // How many in flight: none past a window deflation point (a step that
  // leaves pp = 0 with ri > 299 afterwards), none past the step limit.
  int mm = int(std::min<std::int64_t>(std::min(m, dqd_max_in_flight), std::max<std::int64_t>(budget, 1)));
  for (int s = 0; s + 1 < mm; ++s) {
    const int pp_after = s % 2 == 0 ? 1 - pp : pp;
    if (pp_after == 0 && ri + s + 1 > 299) mm = s + 1;
  }
  if (mm <= 1 || save == nullptr) {
    dqd_sweep(i0, n0, zp, pp, dmin, dmin1, dmin2, dn, dn1, dn2);
    dlasq3z_close(i0, n0, ndiv, sigma, desig, tau);
    return 1;
  }

  // Keep the first transform's input; the other parity it rewrites whole.
  const Snapshot kept{n0, pp, ndiv, iter, ri, dmin, sigma, desig, dmin1, dmin2, dn, dn1, dn2, tau};
  const history_log::mark hist_kept = hist != nullptr ? hist->here() : history_log::mark{};
  const int first = i0, last = n0, p0 = pp;
  bool saved = false;

  for (;;) {
    Flight f[dqd_max_in_flight] = {};
    for (int s = 0; s < mm; ++s) f[s] = Flight{{}, i0, false};
    const int lead_last = n0 - bottom - 1;
    lockstep_any(mm, pp, zp, i0, lead_last, f, saved ? nullptr : save, safmin);
    if (!saved) {
      // The rows below the lead's lockstep, which no transform has reached.
      for (int k = std::max(first, lead_last + 1); k <= last; ++k) {
        if (k > lead_last + 1 || lead_last < first) save[2 * (k - first)] = z(4 * k - 3 + p0);
        save[2 * (k - first) + 1] = z(4 * k - 1 + p0);
      }
      saved = true;
    }
    int failed = 0;
    for (int s = 0; s < mm; ++s) {
      if (s > 0) {
        // Step s: the step choice, then the checks on rows the transforms
        // behind have not reached.
        if (sigma == 0.0 || n0 - i0 < 2 * rk) {
          failed = s;
          break;
        }
        const int top = f[s].started ? f[s].next + 1 : i0;
        if (!dlasq3z_deflate(i0, n0, zp, pp, sigma, tol2, top) || n0 < i0) {
          failed = s;
          break;
        }
      }
      store(finish_any(pp, zp, i0, n0, f[s], safmin), dmin, dmin1, dmin2, dn, dn1, dn2);
      dlasq3z_close(i0, n0, ndiv, sigma, desig, tau);
      if (s + 1 == mm) break;
      // What the core does between two steps: count, flip, and after a
      // transform into parity 0 the split test and the window deflation
      // point, either of which ends the run here.
      iter += 1;
      if (hist != nullptr) hist->steps(iter, n0);
      ri += 1;
      pp = 1 - pp;
      if (pp == 0 && ((n0 - i0 >= 3 && (z(4 * n0) <= tol2 * qmax || z(4 * n0 - 1) <= tol2 * sigma)) ||
                      (ri > 299 && n0 - i0 + 1 > 2 * rk))) {
        failed = s + 1;
        break;
      }
    }
    if (failed == 0) return mm;

    // Take the steps before the failed one again, from the kept input.
    for (int k = first; k <= last; ++k) {
      z(4 * k - 3 + p0) = save[2 * (k - first)];
      z(4 * k - 1 + p0) = save[2 * (k - first) + 1];
    }
    n0 = kept.n0;
    pp = kept.pp;
    ndiv = kept.ndiv;
    iter = kept.iter;
    ri = kept.ri;
    dmin = kept.dmin;
    sigma = kept.sigma;
    desig = kept.desig;
    dmin1 = kept.dmin1;
    dmin2 = kept.dmin2;
    dn = kept.dn;
    dn1 = kept.dn1;
    dn2 = kept.dn2;
    tau = kept.tau;
    if (hist != nullptr) hist->back_to(hist_kept);
    mm = failed;
  }
}
