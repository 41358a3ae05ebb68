// Zero-shift transforms in flight at once give what one at a time gives: the
// transforms alone, and the whole "aggdef2, dqd" and automatic cores, bit for
// bit.
#include "dqd_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "automatic.h"
#include "dlasq3z.h"
#include "dlasqd2.h"
#include "dqd_sweep.h"
#include "qd_array.h"
#include "solver_runs.h"

namespace {

bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

void expect_same_arrays(const std::vector<double>& a, const std::vector<double>& b,
                        const std::string& what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    ASSERT_TRUE(same(a[k], b[k])) << what << ": z(" << k + 1 << ") " << a[k] << " vs " << b[k];
}

// Squared bidiagonal in the entry layout of the cores: z(2k-1) = q_k, z(2k) = e_k.
std::vector<double> entry_layout(const Matrix& m) {
  const std::size_t n = m.q.size();
  std::vector<double> z(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    z[2 * k] = m.q[k] * m.q[k];
    z[2 * k + 1] = k + 1 < n ? m.e[k] * m.e[k] : 0.0;
  }
  return z;
}

std::vector<Matrix> random_matrices(int count, int nmin, int nmax, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Matrix> out;
  for (int t = 0; t < count; ++t) {
    const int n = nmin + int(gen() % unsigned(nmax - nmin + 1));
    Matrix m{"random " + std::to_string(t) + " n=" + std::to_string(n), std::vector<double>(n),
             std::vector<double>(n)};
    const double range = 1.0 + 8.0 * (t % 4);  // decades of spread
    for (int k = 0; k < n; ++k) {
      m.q[k] = std::pow(10.0, range * (u(gen) - 0.5));
      m.e[k] = std::pow(10.0, range * (u(gen) - 0.5));
      if (gen() % 97 == 0) m.e[k] = 0.0;  // splits
    }
    out.push_back(m);
  }
  return out;
}

struct CoreRun {
  std::vector<double> z;
  int info = -99;
  dqds_counts stats;
  std::vector<aedqds::history_point> history;
};

// The "aggdef2, dqd" core with window bound rk, or with rk = 0 the automatic
// core, with at most m zero-shift steps in flight.
CoreRun run_core(int m, const Matrix& a, int rk) {
  const int n = int(a.q.size());
  const int w = std::max(rk, int(std::sqrt(double(n))));
  CoreRun r;
  r.z = entry_layout(a);
  r.z.resize(4 * std::size_t(n) + 4 * std::size_t(std::max(w + 1, 11)) + 16, 0.0);
  double adf_time = 0.0;
  if (rk == 0) {
    automatic_core(n, r.z.data(), r.info, adf_time, &r.stats, &r.history, m);
  } else {
    dlasqd2_in_flight(m, n, rk, 1, r.z.data(), r.info, adf_time, &r.stats, &r.history);
  }
  return r;
}

// The core with 2, 3 and 4 in flight against one at a time: the whole array
// (values, result slots, what is left in the work rows), info and every
// count of the statistics, and the convergence history point by point.
// zero_steps, when not null, receives the zero-shift steps taken.
void expect_core_identity(const Matrix& a, int rk, std::int64_t* zero_steps = nullptr) {
  const CoreRun one = run_core(1, a, rk);
  if (zero_steps != nullptr) *zero_steps = one.stats.zero_steps;
  for (int m = 2; m <= dqd_max_in_flight; ++m) {
    const CoreRun more = run_core(m, a, rk);
    const std::string what = a.name + (rk == 0 ? " automatic" : " rk=" + std::to_string(rk)) +
                             " m=" + std::to_string(m);
    EXPECT_EQ(more.info, one.info) << what;
    EXPECT_EQ(more.stats.zero_steps, one.stats.zero_steps) << what;
    EXPECT_EQ(more.stats.iter, one.stats.iter) << what;
    EXPECT_EQ(more.stats.ndiv, one.stats.ndiv) << what;
    EXPECT_EQ(more.stats.nfail, one.stats.nfail) << what;
    EXPECT_EQ(more.stats.ndef, one.stats.ndef) << what;
    EXPECT_EQ(more.stats.nele, one.stats.nele) << what;
    EXPECT_EQ(more.stats.ngiv, one.stats.ngiv) << what;
    expect_same_arrays(more.z, one.z, what);
    ASSERT_EQ(more.history.size(), one.history.size()) << what;
    for (std::size_t k = 0; k < one.history.size(); ++k) {
      const aedqds::history_point &p = more.history[k], &q = one.history[k];
      ASSERT_TRUE(p.steps == q.steps && p.active_order == q.active_order &&
                  p.deflated == q.deflated && p.window == q.window)
          << what << ": history point " << k << " after " << p.steps << " vs " << q.steps
          << " steps, active order " << p.active_order << " vs " << q.active_order;
    }
  }
}

TEST(DqdSweeps, SkewedTransformsEqualTransformsOneAtATime) {
  std::vector<Matrix> ms = random_matrices(60, 3, 40, 5);
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8}) ms.push_back(family(mtype, 37));
  for (const Matrix& a : ms) {
    const int n = int(a.q.size());
    const std::vector<double> e = entry_layout(a);
    for (int pp = 0; pp <= 1; ++pp)
      for (int m = 1; m <= dqd_max_in_flight; ++m)
        for (int i0 : {1, 2}) {
          // Both parities filled, so that a read of the wrong one shows.
          std::vector<double> z(4 * n + 4);
          for (int k = 0; k < n; ++k) {
            z[4 * k + pp] = e[2 * k];
            z[4 * k + 2 + pp] = e[2 * k + 1];
            z[4 * k + 1 - pp] = 3.0 + k;
            z[4 * k + 3 - pp] = 0.5 + k;
          }
          std::vector<double> a1 = z, am = z;
          double p1[6] = {}, pm[6] = {};
          for (int s = 0; s < m; ++s)
            dqd_sweep(i0, n, a1.data(), (pp + s) % 2, p1[0], p1[1], p1[2], p1[3], p1[4], p1[5]);
          dqd_sweeps(i0, n, am.data(), pp, m, pm[0], pm[1], pm[2], pm[3], pm[4], pm[5]);
          const std::string what = a.name + " pp=" + std::to_string(pp) +
                                   " m=" + std::to_string(m) + " i0=" + std::to_string(i0);
          expect_same_arrays(am, a1, what);
          for (int k = 0; k < 6; ++k) ASSERT_TRUE(same(pm[k], p1[k])) << what << " pivot " << k;
        }
  }
}

// Step state of the zero-shift steps, with the iteration's counts.
struct Steps {
  std::vector<double> z;
  dqds_state st;
  int ri = 0;
  std::int64_t ndiv = 0, iter = 0;
  bool operator==(const Steps&) const = default;
};

// The decisions the "aggdef2, dqd" core takes between zero-shift steps on a
// block of more than 2 rk rows whose window point is far off: the split
// test, the step choice; a yes counts the step.
struct CoreGate final : step_gate {
  Steps& s;
  int rk;
  CoreGate(Steps& s, int rk) : s(s), rk(rk) {}
  bool next(const dqds_state& st, int pp_next) override {
    if (pp_next == 0 && qd_split_due(s.z.data(), st.i0, st.n0, st.sigma, st.qmax)) return false;
    if (st.sigma == 0.0 || st.n0 - st.i0 < 2 * rk) return false;
    s.iter += 1;
    s.ri += 1;
    return true;
  }
};

TEST(DqdPipeline, DeflationReachingFarUpIsTakenInOrder) {
  // A block whose bottom couplings are just above the deflation threshold
  // and fall below it in the first transform: the checks before the second
  // step deflate row after row, far into the rows that the transforms behind
  // the lead have already rewritten. The steps must come out as one at a
  // time, the core's counting between them included.
  const double tol2 = std::pow(100.0 * dlamch("Precision"), 2);
  for (int depth = 1; depth <= 12; ++depth) {
    const int n = 60;
    Steps start;
    start.z.assign(4 * n + 4, 0.0);
    for (int k = 1; k <= n; ++k) {
      const int below = k - (n - depth);  // > 0 in the converging rows
      start.z[4 * k - 4] = below > 0 ? std::pow(10.0, -below) : 2.0 + 0.01 * k;
      start.z[4 * k - 2] = k == n ? 0.0 : below >= 0 ? 3.0 * tol2 : 0.5;
      start.z[4 * k - 1] = 1.0;  // the old couplings, large
    }
    start.st.n0 = n;
    start.st.sigma = 1.0;
    start.st.qmax = 10.0;
    start.ri = 5;
    start.iter = 10;
    const int rk = 1;

    // Three calls, each against the same steps one at a time, with the
    // core's counting after each.
    Steps many = start, one = start;
    std::vector<double> keep(dqd_keep_size(n));
    for (int call = 0; call < 3; ++call) {
      CoreGate gate{many, rk};
      const int taken = dqd_zero_shift_steps(many.z.data(), many.st, many.ndiv,
                                             dqd_max_in_flight, 99, keep.data(), gate);
      ASSERT_GE(taken, 1);
      for (int s = 0; s < taken; ++s) {
        if (s > 0) {
          one.iter += 1;
          one.ri += 1;
          one.st.pp = 1 - one.st.pp;
        }
        dlasq3z(one.z.data(), one.st, one.ndiv);
      }
      ASSERT_TRUE(many == one) << "depth " << depth << ", call " << call << ", " << taken
                               << " steps";
      for (Steps* st : {&many, &one}) {
        st->iter += 1;
        st->ri += 1;
        st->st.pp = 1 - st->st.pp;
      }
    }
    EXPECT_LE(many.st.n0, n - depth) << "depth " << depth << ": the bottom rows did not deflate";
  }
}

TEST(DqdPipeline, CoreGivesTheSameOnEveryFamily) {
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8})
    for (int n : {400, 1500}) {
      const Matrix a = family(mtype, n);
      for (int rk : {5, int(std::sqrt(double(n)))}) expect_core_identity(a, rk);
    }
}

TEST(DqdPipeline, CoreGivesTheSameOnRandomMatrices) {
  for (const Matrix& a : random_matrices(24, 50, 700, 17))
    for (int rk : {1, 3, 12}) expect_core_identity(a, rk);
}

TEST(DqdPipeline, AutomaticGivesTheSameAsOneStepAtATime) {
  // Its zero-shift epochs run on blocks of more than 2 floor(sqrt(n)) + 12
  // rows, their steps in flight up to the epoch's window attempt.
  for (int mtype : family_numbers) {
    std::int64_t zero_steps = 0;
    expect_core_identity(family(mtype, 1500), 0, &zero_steps);
    EXPECT_GT(zero_steps, 100) << "family " << mtype;
  }
  for (const Matrix& a : random_matrices(8, 200, 900, 31)) expect_core_identity(a, 0);
  // A block above the rows where the split scan backs off: the steps in
  // flight go on past the negligible couplings it does not scan for.
  std::mt19937_64 gen(37);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Matrix big{"uniform 3500", std::vector<double>(3500), std::vector<double>(3500)};
  for (std::size_t k = 0; k < big.q.size(); ++k) {
    big.q[k] = 1.0 - u(gen);
    big.e[k] = 1.0 - u(gen);
  }
  expect_core_identity(big, 0);
}

TEST(DqdPipeline, SmallestBlocksWhereTheSkewMeetsTheBottom) {
  // Orders 3 to 12 with windows of one to three rows: zero-shift steps on
  // blocks of a few rows, where the transforms behind start at or below the
  // bottom and every deflation reaches rows already transformed.
  std::vector<Matrix> ms = random_matrices(40, 3, 12, 29);
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8})
    for (int n = 3; n <= 12; ++n) ms.push_back(family(mtype, n));
  for (const Matrix& a : ms)
    for (int rk : {1, 2, 3}) expect_core_identity(a, rk);
}

}  // namespace
