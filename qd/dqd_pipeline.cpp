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
// not have read before the checks change them. A decision that ends the run
// early (a decision between steps that would not take the next one in
// flight, a deflation that reaches rows transform s has read) leaves the transforms
// from some s on untaken; what they overwrote is put back from what the
// transform ahead of each kept as it read it (transform s overwrites, in
// rows above its position, exactly the input of transform s-1), and the
// array is as the steps taken one at a time leave it.
#include "dqd_pipeline.h"

#include <algorithm>
#include <utility>

#include "arr1.h"
#include "dlasq3z.h"
#include "dqd_sweep.h"
#include "qd_constants.h"

namespace {

// Rows below the lead at which lockstep ends: deflations of up to
// bottom - 1 rows before the next transform are taken in flight.
constexpr int bottom = 4;

// One transform in flight: its chain and the next row it transforms. A
// seeded one starts from the chain it holds instead of the block's first row.
struct Flight {
  dqd::Chain c;
  int next;
  bool started;
  bool seeded;
};

// Where transform s keeps its input: keep + s * stride, q of row i0+j at
// [2j] and e at [2j+1]. Only the transforms with one behind them keep.
struct Kept {
  double* keep;
  std::ptrdiff_t stride;
  double* of(int s, int j) const { return keep + s * stride + 2 * j; }
};

// What a transform reads at row r = &z(4k-3) (e_k, q_(k+1)), kept at k's place.
template <int P>
inline void keep_row(const double* r, double* k) {
  k[1] = r[2 + P];
  k[2] = r[4 + P];
}

template <int P, bool Keep, int M, int... S>
inline void pass(double* r, Flight* f, double** kp, double safmin,
                 std::integer_sequence<int, S...>) {
  (
      [&] {
        if constexpr (Keep && S + 1 < M) keep_row<(P + S) % 2>(r - 8 * S, kp[S]);
        dqd::row<(P + S) % 2>(r - 8 * S, f[S].c, safmin);
      }(),
      ...);
}

// Transforms 0..M-1 in lockstep, transform s two rows behind s-1, until the
// lead has transformed rows i0..last (last <= n0-3 of every transform). With
// Keep, every transform but the last keeps what it reads (see Kept).
template <int M, int P, bool Keep>
void lockstep(double* z, int i0, int last, Flight* f, Kept kept, double safmin) {
  const int lead_rows = last - i0 + 1;
  double* const top = z + 4 * (i0 - 1);
  int t = 0;
  // Start: transform s joins at pass 2s, from the rows s-1 has just written.
  for (; t < lead_rows && t <= 2 * (M - 1); ++t) {
    [&]<int... S>(std::integer_sequence<int, S...>) {
      (
          [&] {
            if (t < 2 * S) return;
            double* const r = top + 4 * (t - 2 * S);
            if (t == 2 * S) {
              if (!f[S].seeded) f[S].c = dqd::start<(P + S) % 2>(top);
              if constexpr (Keep && S + 1 < M) *kept.of(S, 0) = top[(P + S) % 2];
            }
            if constexpr (Keep && S + 1 < M) keep_row<(P + S) % 2>(r, kept.of(S, t - 2 * S));
            dqd::row<(P + S) % 2>(r, f[S].c, safmin);
          }(),
          ...);
    }(std::make_integer_sequence<int, M>());
  }
  // Steady state: all M in flight, chains held in locals.
  if (t < lead_rows) {
    Flight g[M];
    for (int s = 0; s < M; ++s) g[s] = f[s];
    double* kp[M] = {};
    if constexpr (Keep)
      for (int s = 0; s + 1 < M; ++s) kp[s] = kept.of(s, t - 2 * s);
    double* r = top + 4 * t;
    for (; t < lead_rows; ++t, r += 4) {
      pass<P, Keep, M>(r, g, kp, safmin, std::make_integer_sequence<int, M>());
      if constexpr (Keep)
        for (int s = 0; s + 1 < M; ++s) kp[s] += 2;
    }
    for (int s = 0; s < M; ++s) f[s].c = g[s].c;
  }
  for (int s = 0; s < M; ++s) {
    f[s].started = t > 2 * s;
    f[s].next = i0 + std::max(0, t - 2 * s);
  }
}

template <bool Keep>
void lockstep_any(int m, int p, double* z, int i0, int last, Flight* f, Kept kept,
                  double safmin) {
  if (last < i0) return;
  switch (2 * m + p) {
    case 2: lockstep<1, 0, Keep>(z, i0, last, f, kept, safmin); break;
    case 3: lockstep<1, 1, Keep>(z, i0, last, f, kept, safmin); break;
    case 4: lockstep<2, 0, Keep>(z, i0, last, f, kept, safmin); break;
    case 5: lockstep<2, 1, Keep>(z, i0, last, f, kept, safmin); break;
    case 6: lockstep<3, 0, Keep>(z, i0, last, f, kept, safmin); break;
    case 7: lockstep<3, 1, Keep>(z, i0, last, f, kept, safmin); break;
    case 8: lockstep<4, 0, Keep>(z, i0, last, f, kept, safmin); break;
    default: lockstep<4, 1, Keep>(z, i0, last, f, kept, safmin); break;
  }
}

// Transform s (>= 1) of a run from parity p0 is not taken: its rows above
// its position get back what transform s-1 kept, the input of s-1 there.
void put_back(double* z, int i0, int p0, int s, const Flight& f, const Kept& kept) {
  const int p = (p0 + s + 1) % 2;  // the parity transform s writes
  double* r = z + 4 * (i0 - 1);
  const double* k = kept.of(s - 1, 0);
  for (int row = i0; row < f.next; ++row, r += 4, k += 2) {
    r[p] = k[0];
    r[2 + p] = k[1];
  }
}

// Transform f alone from its next row to the end of rows i0..n0.
template <int P>
dqd::Ends finish_alone(double* z, int i0, int n0, Flight& f, double safmin) {
  if (!f.started && !f.seeded) f.c = dqd::start<P>(z + 4 * (i0 - 1));
  double* r = z + 4 * (f.next - 1);
  for (int k = f.next; k <= n0 - 3; ++k, r += 4) dqd::row<P>(r, f.c, safmin);
  return dqd::finish<P>(r, f.c, safmin);
}

dqd::Ends finish_any(int p, double* z, int i0, int n0, Flight& f, double safmin) {
  return p == 0 ? finish_alone<0>(z, i0, n0, f, safmin) : finish_alone<1>(z, i0, n0, f, safmin);
}

}  // namespace

std::size_t dqd_keep_size(int n) {
  return std::size_t(dqd_max_in_flight - 1) * 2 * (std::size_t(n) + 1);
}

void dqd_sweeps(const int& i0, const int& n0, double* z, const int& pp, const int& m,
                double& dmin, double& dmin1, double& dmin2, double& dn, double& dnm1,
                double& dnm2, double* keep) {
  if (n0 - i0 - 1 <= 0 || m < 1) return;
  const int mm = std::min(m, dqd_max_in_flight);
  const double safmin = qd_safmin;
  Flight f[dqd_max_in_flight] = {};
  for (int s = 0; s < mm; ++s) f[s] = Flight{{}, i0, false, false};
  const Kept kept{keep, 2 * std::ptrdiff_t(n0 - i0 + 2)};
  if (keep != nullptr) {
    lockstep_any<true>(mm, pp, z, i0, n0 - 3, f, kept, safmin);
  } else {
    lockstep_any<false>(mm, pp, z, i0, n0 - 3, f, kept, safmin);
  }
  for (int s = 0; s < mm; ++s)
    finish_any((pp + s) % 2, z, i0, n0, f[s], safmin).store(dmin, dmin1, dmin2, dn, dnm1, dnm2);
}

int dqd_steps_in_flight(double* z, dqds_state& st, std::int64_t& ndiv, int m, double* keep,
                        step_gate& gate, int c, const dqd::Chain* seeds, int check_top,
                        dqd_steps_end& end, bool& all) {
  const double safmin = qd_safmin;
  const int p0 = st.pp;
  all = true;
  Flight f[dqd_max_in_flight] = {};
  for (int s = 0; s < m; ++s)
    f[s] = Flight{seeds != nullptr ? seeds[s] : dqd::Chain{}, c, false, seeds != nullptr};
  const Kept kept{keep, 2 * std::ptrdiff_t(st.n0 - c + 2)};
  lockstep_any<true>(m, st.pp, z, c, st.n0 - bottom - 1, f, kept, safmin);
  // The run ends before transform s: it and the one behind it are not taken
  // (those further behind overwrote subsets of the same rows).
  const auto untaken_from = [&](int s) {
    for (int t = s; t <= s + 1 && t < m; ++t) put_back(z, c, p0, t, f[t], kept);
  };

  for (int s = 0;; ++s) {
    if (s > 0) {
      // Step s's checks, on rows the transforms behind have not reached.
      const int top = std::max(check_top, f[s].started ? f[s].next + 1 : c);
      all = dlasq3z_deflate(z, st, top);
      if (!all || st.n0 < st.i0) {
        untaken_from(s);
        end = dqd_steps_end::checks;
        return s;
      }
    }
    finish_any(st.pp, z, c, st.n0, f[s], safmin).store(st.dmin, st.dmin1, st.dmin2, st.dn,
                                                        st.dn1, st.dn2);
    dlasq3z_close(st, ndiv);
    if (s + 1 == m) {
      end = dqd_steps_end::all_taken;
      return m;
    }
    // What the iteration decides between two steps ends the run here, step
    // s left for the caller to count; else the gate has counted it.
    const int pp_next = 1 - st.pp;
    if (!gate.next(st, pp_next)) {
      untaken_from(s + 1);
      end = dqd_steps_end::gate;
      return s + 1;
    }
    st.pp = pp_next;
  }
}

int dqd_zero_shift_steps(double* z, dqds_state& st, std::int64_t& ndiv, int m,
                         std::int64_t budget, double* keep, step_gate& gate) {
  const int i0 = st.i0;

  // The first step's checks, as dlasq3z makes them.
  dlasq3z_deflate(z, st, i0);
  if (st.n0 < i0) return 1;
  if (st.pp == 2) st.pp = 0;

  const int mm = int(std::min<std::int64_t>(std::min(m, dqd_max_in_flight),
                                            std::max<std::int64_t>(budget, 1)));
  const auto step_alone = [&] {
    dqd_sweep(i0, st.n0, z, st.pp, st.dmin, st.dmin1, st.dmin2, st.dn, st.dn1, st.dn2);
    dlasq3z_close(st, ndiv);
  };
  if (mm <= 1 || keep == nullptr) {
    step_alone();
    return 1;
  }
  dqd_steps_end end;
  bool all;
  const int taken = dqd_steps_in_flight(z, st, ndiv, mm, keep, gate, i0, nullptr, i0, end, all);
  if (end != dqd_steps_end::checks) return taken;
  // Checks that needed rows the transforms in flight had: the step is taken
  // alone.
  if (!all) dlasq3z_deflate(z, st, i0);
  if (st.n0 >= i0) step_alone();
  return taken + 1;
}
