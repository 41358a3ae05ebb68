#include "dqds_sweep_threads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "dqd_sweep.h"
#include "dqds_sweep_rows.h"

namespace {

using dqds_rows::row;

// The fold of dqd::lmin over x(0..m-1) from +inf, and whether a NaN is among
// them: after a NaN the fold forgets what came before, so the fold from any
// start is that value where there is a NaN and lmin(start, that) where not.
inline void fold(const double* x, std::ptrdiff_t stride, int m, double& low, bool& nan) {
  double g = HUGE_VAL;
  bool seen = false;
  for (int i = 0; i < m; ++i, x += stride) {
    g = dqd::lmin(g, *x);
    seen = seen || *x != *x;
  }
  low = g;
  nan = seen;
}

inline double after(double start, double low, bool nan) {
  return nan ? low : dqd::lmin(start, low);
}

template <int P, bool Zero>
bool body(dqds_sweep_team& t, int i0, int n0, double* z, double tau, double dthresh, double& dout,
          double& mn, double& emin) {
  const int m = n0 - i0 - 2;  // rows i0..n0-3
  const int parts = std::min(t.team.size(), m / dqds_sweep_rows_per_thread);
  if (parts < 2) return false;
  if (t.skip > 0) {
    --t.skip;
    return false;
  }
  try {
    if (t.pivots.size() < std::size_t(m)) t.pivots = huge_array(std::size_t(m));
  } catch (const std::bad_alloc&) {
    return false;
  }
  double* const sd = t.pivots.data();  // sd[k - i0]: the pivot after row k
  const auto first = [&](int j) { return i0 + int(std::int64_t(m) * j / parts); };

  // Each segment from its own start, q - tau of its first row (the first
  // segment's is the exact one).
  t.team.run([&](int j) {
    if (j >= parts) return;
    const int a = first(j), b = first(j + 1) - 1;
    double* r = z + 4 * (a - 1);
    double d = r[P] - tau, e = 0.0, tm = HUGE_VAL;
    for (int k = a; k <= b; ++k, r += 4) {
      d = row<P, Zero, false>(r, d, tau, dthresh, e, tm);
      sd[k - i0] = d;
    }
    t.parts[std::size_t(j)].tmin = tm;
  });

  // The exact pivot into each segment until it meets the kept one.
  double tmin = HUGE_VAL;
  int again = 0;  // rows taken twice
  for (int j = 1; j < parts; ++j) {
    const int a = first(j), b = first(j + 1) - 1;
    double* r = z + 4 * (a - 1);
    double d = sd[a - 1 - i0], e = 0.0;
    for (int k = a; k <= b; ++k, r += 4) {
      d = row<P, Zero, false>(r, d, tau, dthresh, e, tmin);
      ++again;
      if (std::bit_cast<std::uint64_t>(d) == std::bit_cast<std::uint64_t>(sd[k - i0])) break;
      sd[k - i0] = d;
    }
  }
  // Chains that meet late (a smooth block, where the pivots tend to a cycle
  // of their own) make the segments pay for nothing: one thread for a while.
  if (std::int64_t(again) * dqds_sweep_late_share > m) t.skip = dqds_sweep_skip;
  for (int j = 0; j < parts; ++j) tmin = std::min(tmin, t.parts[std::size_t(j)].tmin);
  // Every exact quotient was among those seen: none below tiny, no safe form.
  if (tmin < dqds_rows::tiny) return false;

  t.team.run([&](int j) {
    if (j >= parts) return;
    const int a = first(j), b = first(j + 1);
    dqds_sweep_team::part& p = t.parts[std::size_t(j)];
    fold(sd + (a - i0), 1, b - a, p.dmin, p.dnan);
    fold(z + 4 * (a - 1) + 3 - P, 4, b - a, p.emin, p.enan);
  });
  const double* r = z + 4 * (i0 - 1);
  double dm = r[P] - tau, em = r[4 + P];
  for (int j = 0; j < parts; ++j) {
    const dqds_sweep_team::part& p = t.parts[std::size_t(j)];
    dm = after(dm, p.dmin, p.dnan);
    em = after(em, p.emin, p.enan);
  }
  dout = sd[m - 1];
  mn = dm;
  emin = em;
  return true;
}

}  // namespace

bool dqds_sweep_body_threads(dqds_sweep_team& t, int pp, bool zero, int i0, int n0, double* z,
                             double tau, double dthresh, double& d, double& mn, double& emin) {
  if (pp == 0) {
    return zero ? body<0, true>(t, i0, n0, z, tau, dthresh, d, mn, emin)
                : body<0, false>(t, i0, n0, z, tau, dthresh, d, mn, emin);
  }
  return zero ? body<1, true>(t, i0, n0, z, tau, dthresh, d, mn, emin)
              : body<1, false>(t, i0, n0, z, tau, dthresh, d, mn, emin);
}
