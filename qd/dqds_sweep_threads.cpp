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

// Rows of a chunk: each thread keeps the minima of its segment by chunks,
// so that the minima of a segment from the row where the pivots meet on are
// the rest of that row's chunk and the chunks after it.
constexpr int chunk = 256;

// After a NaN the fold of dqd::lmin forgets what came before: the fold from
// any start over values whose fold from +inf is low is low where a NaN is
// among them and lmin(start, low) where not.
inline double after(double start, double low, bool nan) {
  return nan ? low : dqd::lmin(start, low);
}

template <int P, bool Zero>
bool body(dqds_sweep_team& t, int i0, int n0, double* z, double tau, double dthresh, double& dout,
          double& mn, double& emin) {
  const int m = n0 - i0 - 2;  // rows i0..n0-3
  const int width = t.width > 0 ? std::min(t.width, t.team.size()) : t.team.size();
  const int parts = std::min(width, m / dqds_sweep_rows_per_thread);
  if (parts < 2) return false;
  if (t.skip > 0) {
    --t.skip;
    return false;
  }
  try {
    if (t.pivots.size() < std::size_t(m)) t.pivots = huge_array(std::size_t(m));
    t.chunks.resize(std::size_t(m / chunk + parts + 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  double* const sd = t.pivots.data();  // sd[k - i0]: the pivot after row k
  const auto first = [&](int j) { return i0 + int(std::int64_t(m) * j / parts); };
  // Segment j's chunks start here.
  const auto base = [&](int j) { return std::size_t((first(j) - i0) / chunk + j); };

  // Each segment from its own start, q - tau of its first row (the first
  // segment's is the exact one), with the minima of its chunks.
  t.team.run([&](int j) {
    if (j >= parts) return;
    const int a = first(j), b = first(j + 1) - 1;
    double* r = z + 4 * (a - 1);
    double d = r[P] - tau, tm = HUGE_VAL;
    dqds_sweep_team::minima* c = t.chunks.data() + base(j);
    for (int k0 = a; k0 <= b; k0 += chunk, ++c) {
      double low = HUGE_VAL, elow = HUGE_VAL;
      bool nan = false, enan = false;
      for (int k = k0; k <= std::min(b, k0 + chunk - 1); ++k, r += 4) {
        d = row<Zero, false>(r, P, d, tau, dthresh, elow, tm);
        enan = enan || r[3 - P] != r[3 - P];
        low = dqd::lmin(low, d);
        nan = nan || d != d;
        sd[k - i0] = d;
      }
      *c = {low, elow, nan, enan};
    }
    t.parts[std::size_t(j)] = tm;
  }, parts);

  // Segment by segment in order: the exact pivot into each until it meets
  // the kept one, the minima over the rows taken again, the rest of that
  // row's chunk and the chunks after it.
  const double* r0 = z + 4 * (i0 - 1);
  double dm = r0[P] - tau, em = r0[4 + P];
  double tmin = HUGE_VAL;
  int again = 0;  // rows taken twice
  for (int j = 0; j < parts; ++j) {
    const int a = first(j), b = first(j + 1) - 1;
    int k = a;  // the first row whose kept values stand
    if (j > 0) {
      double* r = z + 4 * (a - 1);
      double d = sd[a - 1 - i0];
      for (; k <= b; r += 4) {
        d = row<Zero, false>(r, P, d, tau, dthresh, em, tmin);
        dm = dqd::lmin(dm, d);
        ++again;
        const bool met = std::bit_cast<std::uint64_t>(d) == std::bit_cast<std::uint64_t>(sd[k - i0]);
        sd[k++ - i0] = d;
        if (met) break;
      }
    }
    const int c = (k - a + chunk - 1) / chunk;  // the chunks from row k's next on
    for (; k <= b && k < a + c * chunk; ++k) {
      dm = dqd::lmin(dm, sd[k - i0]);
      em = dqd::lmin(em, z[4 * (k - 1) + 3 - P]);
    }
    const dqds_sweep_team::minima* cs = t.chunks.data() + base(j);
    for (int i = c; a + i * chunk <= b; ++i) {
      dm = after(dm, cs[i].low, cs[i].nan);
      em = after(em, cs[i].elow, cs[i].enan);
    }
  }
  for (int j = 0; j < parts; ++j) tmin = std::min(tmin, t.parts[std::size_t(j)]);
  // Chains that meet late (a smooth block, where the pivots tend to a cycle
  // of their own) make the segments pay for nothing: one thread for a while,
  // twice as long each time in a row. The calling thread's path is a
  // segment and the rows it took again.
  if ((std::int64_t(again) + m / parts) * dqds_sweep_late_den > std::int64_t(m) * dqds_sweep_late_num) {
    t.skip = t.next_skip;
    t.next_skip = std::min(2 * t.next_skip, dqds_sweep_skip_most);
  } else {
    t.next_skip = dqds_sweep_skip;
  }
  // Every exact quotient was among those seen: none below tiny, no safe form.
  if (tmin < dqds_rows::tiny) return false;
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
