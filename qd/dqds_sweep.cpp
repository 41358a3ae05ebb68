#include "dqds_sweep.h"

#include <algorithm>
#include <cmath>

#include "dqd_sweep.h"
#include "dqds_state.h"
#include "dqds_sweep_rows.h"
#include "dqds_sweep_threads.h"
#include "qd_constants.h"

namespace {

using dqds_rows::last_row;
using dqds_rows::row;
using dqds_rows::tail;
using dqds_rows::tiny;

// The pivots are kept in locals and handed out at the end: through the
// references the compiler would store and reload the minimum at every row,
// not knowing them apart from z. Returns the smallest |q_{k+1} / qhat_k| of
// the body in the plain form.
template <int P, bool Zero, bool Safe>
double sweep(int i0, int n0, double* z, double tau, double dthresh, double& dmin, double& dmin1,
             double& dmin2, double& dn, double& dnm1, double& dnm2) {
  double* r = z + 4 * (i0 - 1);
  double emin = r[4 + P];
  double d = r[P] - tau;
  double mn = d;
  double tmin = HUGE_VAL;
  for (int k = i0; k <= n0 - 3; ++k, r += 4) {
    d = row<Zero, Safe>(r, P, d, tau, dthresh, emin, tmin);
    mn = dqd::lmin(mn, d);
  }
  tail<P>(r, d, mn, emin, tau, dmin, dmin1, dmin2, dn, dnm1, dnm2);
  return tmin;
}

// The transform in dlasq5's form; where a quotient of the body has
// underflowed, once more in the safe form (the transform reads parity P
// and writes only the other, so it can be taken again). With a team, the body
// across its threads where it takes them.
template <int P, bool Zero>
void sweep(int i0, int n0, double* z, double tau, double dthresh, double& dmin, double& dmin1,
           double& dmin2, double& dn, double& dnm1, double& dnm2, dqds_sweep_team* team) {
  double d, mn, emin;
  if (team != nullptr &&
      dqds_sweep_body_threads(*team, P, Zero, i0, n0, z, tau, dthresh, d, mn, emin)) {
    tail<P>(z + 4 * (n0 - 3), d, mn, emin, tau, dmin, dmin1, dmin2, dn, dnm1, dnm2);
    return;
  }
  if (sweep<P, Zero, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2) < tiny)
    [[unlikely]]
    sweep<P, Zero, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2);
}

// Where a transform of several at once stands in its body: the row, the
// pivot, the smallest pivot, e and |q_{k+1} / qhat_k| so far.
struct chain {
  double* r;
  double d, mn, emin, tmin;
};

// Rows j0..j1-1 of the bodies of the first K transforms, in turn, in
// registers.
template <int K>
inline void body_rows(int j0, int j1, chain* at, const int* p, const double* tau,
                      const double* dth) {
  chain c[K];
  std::copy(at, at + K, c);
  for (int j = j0; j < j1; ++j) {
    for (int l = 0; l < K; ++l) {
      c[l].d = row<true, false>(c[l].r, p[l], c[l].d, tau[l], dth[l], c[l].emin, c[l].tmin);
      c[l].mn = dqd::lmin(c[l].mn, c[l].d);
      c[l].r += 4;
    }
  }
  std::copy(c, c + K, at);
}

// Count transforms at once, row by row in turn, the longest first: while
// k of them have rows of the body left, those k.
template <int Count>
void sweeps(double* z, dqds_state* const* in) {
  dqds_state* st[Count];
  for (int l = 0; l < Count; ++l) {
    int at = l;
    for (; at > 0 && st[at - 1]->n0 - st[at - 1]->i0 < in[l]->n0 - in[l]->i0; --at)
      st[at] = st[at - 1];
    st[at] = in[l];
  }
  chain c[Count];
  double thr[Count], dth[Count], tau[Count];
  int len[Count + 1], p[Count];
  for (int l = 0; l < Count; ++l) {
    dqds_state& s = *st[l];
    thr[l] = qd_eps * (s.sigma + s.tau);
    if (s.tau < thr[l] * 0.5) s.tau = 0.0;
    tau[l] = s.tau;
    dth[l] = s.tau != 0.0 ? -HUGE_VAL : thr[l];  // the zero-shift form only with tau = 0
    p[l] = s.pp;
    double* const r = z + 4 * (s.i0 - 1);
    c[l] = {r, r[p[l]] - s.tau, r[p[l]] - s.tau, r[4 + p[l]], HUGE_VAL};
    len[l] = s.n0 - s.i0 - 2;
  }
  len[Count] = 0;
  for (int k = Count; k >= 1; --k) {
    const int j0 = len[k], j1 = len[k - 1];
    if (j1 <= j0) continue;
    switch (k) {
      case 1: body_rows<1>(j0, j1, c, p, tau, dth); break;
      case 2: body_rows<2>(j0, j1, c, p, tau, dth); break;
      case 3: body_rows<3>(j0, j1, c, p, tau, dth); break;
      default: body_rows<4>(j0, j1, c, p, tau, dth); break;
    }
  }
  for (int l = 0; l < Count; ++l) {
    dqds_state& s = *st[l];
    s.dn2 = c[l].d;
    s.dmin2 = c[l].mn;
    s.dn1 = last_row(c[l].r, p[l], c[l].d, s.tau);
    c[l].mn = dqd::lmin(c[l].mn, s.dn1);
    s.dmin1 = c[l].mn;
  }
  for (int l = 0; l < Count; ++l) {
    dqds_state& s = *st[l];
    s.dn = last_row(c[l].r + 4, p[l], s.dn1, s.tau);
    s.dmin = dqd::lmin(c[l].mn, s.dn);
    c[l].r[9 - p[l]] = s.dn;
    c[l].r[11 - p[l]] = c[l].emin;
  }
  // Where a quotient of the body has underflowed, that transform once more
  // in the safe form.
  for (int l = 0; l < Count; ++l) {
    dqds_state& s = *st[l];
    if (!(c[l].tmin < tiny)) [[likely]] continue;
    auto safe = s.pp == 0 ? (s.tau != 0.0 ? sweep<0, false, true> : sweep<0, true, true>)
                          : (s.tau != 0.0 ? sweep<1, false, true> : sweep<1, true, true>);
    safe(s.i0, s.n0, z, s.tau, thr[l], s.dmin, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2);
  }
}

}  // namespace

void dqds_sweeps(double* z, dqds_state* const* s, int count) {
  switch (count) {
    case 1: return sweeps<1>(z, s);
    case 2: return sweeps<2>(z, s);
    case 3: return sweeps<3>(z, s);
    default: return sweeps<4>(z, s);
  }
}

void dqds_sweep(const int& i0, const int& n0, double* z, const int& pp, double& tau,
                const double& sigma, double& dmin, double& dmin1, double& dmin2, double& dn,
                double& dnm1, double& dnm2, dqds_sweep_team* team) {
  if (n0 - i0 - 1 <= 0) return;
  const double dthresh = qd_eps * (sigma + tau);
  if (tau < dthresh * 0.5) tau = 0.0;
  if (tau != 0.0) {
    if (pp == 0)
      sweep<0, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
    else
      sweep<1, false>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
  } else {
    if (pp == 0)
      sweep<0, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
    else
      sweep<1, true>(i0, n0, z, tau, dthresh, dmin, dmin1, dmin2, dn, dnm1, dnm2, team);
  }
}
