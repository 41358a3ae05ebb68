// The shifted step and its transform: bit for bit with LAPACK's dlasq3 and
// dlasq5 wherever those keep their precision, and the pivots those lose to
// underflow kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "dqds_state.h"
#include "dqds_shift.h"
#include "dqds_sweep.h"
#include "gk_bisection.h"
#include "lapack.h"
#include "qd_array.h"
#include "solver_runs.h"

namespace {

bool same(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// Step state and counts, compared bit for bit (NaNs and signed zeros included).
auto key(const dqds_state& s, const dqds_counts& c) {
  auto b = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  return std::tuple{s.i0,     s.n0,       s.pp,     s.ttype,   c.nfail,    c.iter,
                    c.ndiv,   b(s.dmin),  b(s.sigma), b(s.desig), b(s.qmax), b(s.dmin1),
                    b(s.dmin2), b(s.dn),  b(s.dn1), b(s.dn2),  b(s.g),     b(s.tau)};
}

// LAPACK's dlasq3 on the state, counting in 32 bits from 0 into c.
void lapack_step(double* z, dqds_state& s, dqds_counts& c) {
  int nfail = 0, iter = 0, ndiv = 0;
  const logical ieee = 1;
  dlasq3(s.i0, s.n0, z, s.pp, s.dmin, s.sigma, s.desig, s.qmax, nfail, iter, ndiv, ieee,
         s.ttype, s.dmin1, s.dmin2, s.dn, s.dn1, s.dn2, s.g, s.tau);
  c.nfail += nfail;
  c.iter += iter;
  c.ndiv += ndiv;
}

// One step of each from the same array and state; whether they agree.
bool steps_agree(std::vector<double>& z, dqds_state& s, dqds_counts& c) {
  std::vector<double> za = z;
  dqds_state sa = s;
  dqds_counts ca = c;
  lapack_step(za.data(), sa, ca);
  dqds_shifted_step(z.data(), s, c);
  return same(za.data(), z.data(), 8 * z.size()) && key(sa, ca) == key(s, c);
}

// A run of the shifted steps over all blocks of a qd array in the entry
// layout, as the cores take them, with dlasq3 and with the own step side by
// side from the same state before every step. Returns the steps compared.
int compare_runs(std::vector<double> z, int n) {
  double ends[2];
  qd_begin(z.data(), n, ends);
  dqds_state s;
  s.n0 = n;
  dqds_counts c;
  int steps = 0;
  for (int pass = 0; pass <= n && s.n0 >= 1; ++pass) {
    if (!s.begin_block(z.data(), n)) break;
    for (int k = 0; k < 30 * n && s.i0 <= s.n0; ++k, ++steps) {
      if (!steps_agree(z, s, c)) {
        ADD_FAILURE() << "step " << steps << " of block " << s.i0 << ".." << s.n0 << " differs";
        return steps;
      }
      s.pp = 1 - s.pp;
      if (s.pp == 0 && qd_split_due(z.data(), s.i0, s.n0, s.sigma, s.qmax))
        qd_split(z.data(), s.i0, s.n0, s.sigma, s.qmax);
    }
  }
  EXPECT_LT(s.n0, 1) << "the run did not finish";
  return steps;
}

// The entry layout of a qd array (q_k, e_k interleaved, e_n = 0) from a bidiagonal.
std::vector<double> squared(const Matrix& m) {
  const std::size_t n = m.q.size();
  std::vector<double> z(4 * n + 4, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    z[2 * k] = m.q[k] * m.q[k];
    if (k + 1 < n) z[2 * k + 1] = m.e[k] * m.e[k];
  }
  return z;
}

TEST(DqdsStep, StepsAsDlasq3OnFamiliesAndRandomMatrices) {
  std::vector<Matrix> ms;
  for (int f : family_numbers) ms.push_back(family(f, 300));
  std::mt19937_64 gen(2026);
  for (double r : {1e2, 1e6}) {
    std::uniform_real_distribution<double> u(-std::log(r), std::log(r));
    Matrix m{"random", std::vector<double>(400), std::vector<double>(400)};
    for (int k = 0; k < 400; ++k) {
      m.q[k] = std::exp(u(gen));
      m.e[k] = std::exp(u(gen));
    }
    ms.push_back(m);
  }
  for (const Matrix& m : ms) {
    SCOPED_TRACE(m.name);
    EXPECT_GT(compare_runs(squared(m), int(m.q.size())), 100);
  }
}

// Single steps from random states that take the step's other paths: the
// reversal after a deflation or a non-positive dmin, with NaNs and signed
// zeros in the minima it carries over, and failed shifts.
TEST(DqdsStep, StepsAsDlasq3FromRandomStates) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double odd[] = {0.0, -0.0, NAN, 1e-300};
  for (int trial = 0; trial < 3000; ++trial) {
    const int n0 = 4 + trial % 5;
    std::vector<double> z(4 * n0 + 4);
    for (double& x : z) x = std::exp(8.0 * u(gen) - 4.0);
    for (int k = 1; k <= n0; ++k) z[4 * k - 4] = z[4 * k - 3] = 1.0 + u(gen);  // q
    z[4 * n0 - 4] = z[4 * n0 - 3] = 4.0 + u(gen);  // the last q large: reversal
    dqds_state s;
    s.n0 = n0;
    s.pp = trial % 2;
    s.dmin = trial % 3 == 0 ? -0.0 : -0.1 * u(gen);
    s.sigma = trial % 4 == 0 ? 0.0 : u(gen);
    s.qmax = trial % 7 == 0 ? NAN : 2.0;
    s.dmin1 = u(gen), s.dmin2 = trial % 5 == 0 ? NAN : u(gen);
    s.dn = u(gen), s.dn1 = u(gen), s.dn2 = u(gen), s.tau = u(gen), s.g = 0.25;
    s.ttype = -int(trial % 13);
    // Odd entries in the e slots, where the reversal takes its minima, and
    // in the q that becomes the second row, which its maximum reads.
    for (std::size_t i = 2; i < z.size(); i += 4)
      for (std::size_t j = i; j < i + 2; ++j)
        if (u(gen) < 0.2) z[j] = odd[gen() % 4];
    if (u(gen) < 0.2) z[4 * n0 - 8] = z[4 * n0 - 7] = odd[gen() % 4];
    dqds_counts c;
    ASSERT_TRUE(steps_agree(z, s, c)) << "trial " << trial;
  }
}

// Pivots and the array after one transform.
struct Sweep {
  std::vector<double> z;
  double tau, out[6];  // dmin, dmin1, dmin2, dn, dnm1, dnm2
};

Sweep lapack_sweep(std::vector<double> z, int n0, int pp, double tau, double sigma) {
  Sweep s{std::move(z), tau, {}};
  const double eps = dlamch("Precision");
  const logical ieee = 1;
  double* o = s.out;
  dlasq5(1, n0, s.z.data(), pp, s.tau, sigma, o[0], o[1], o[2], o[3], o[4], o[5], ieee, eps);
  return s;
}

Sweep own_sweep(std::vector<double> z, int n0, int pp, double tau, double sigma) {
  Sweep s{std::move(z), tau, {}};
  double* o = s.out;
  dqds_sweep(1, n0, s.z.data(), pp, s.tau, sigma, o[0], o[1], o[2], o[3], o[4], o[5]);
  return s;
}

TEST(DqdsSweep, AsDlasq5WhereNoQuotientUnderflows) {
  // Entries within 1e-3..1e3 (some zero, so that a pivot vanishes and the
  // next ones become infinite or NaN), shifts from none (with pivots zeroed
  // below eps sigma) to far too large, both parities.
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(std::log(1e-3), std::log(1e3)), f(0.0, 1.0);
  for (int n0 : {3, 4, 5, 9, 60}) {
    for (int trial = 0; trial < 400; ++trial) {
      std::vector<double> z(4 * n0 + 4);
      for (double& x : z) x = f(gen) < 0.05 ? 0.0 : std::exp(u(gen));
      const int pp = trial % 2;
      const double sigma =
          trial % 3 == 0 ? 0.0 : std::exp(u(gen)) * (trial % 5 == 0 ? 1e16 : 1.0);
      const double tau = trial % 4 == 0 ? 0.0 : std::exp(u(gen)) * f(gen);
      const Sweep a = lapack_sweep(z, n0, pp, tau, sigma);
      const Sweep b = own_sweep(z, n0, pp, tau, sigma);
      ASSERT_TRUE(same(a.z.data(), b.z.data(), 8 * z.size()) && same(&a.tau, &b.tau, 8) &&
                  same(a.out, b.out, sizeof a.out))
          << "order " << n0 << ", trial " << trial;
    }
  }
}

// The pivot d_{k+1} = d_k q_{k+1} / (d_k + e_k) - tau in long double.
long double pivot(long double d, long double e, long double q, long double tau) {
  return d * q / (d + e) - tau;
}

TEST(DqdsSweep, KeepsPivotsThatUnderflowInDlasq5) {
  // A tiny pivot meeting a coupling 1e300 times larger in the last rows,
  // where dlasq5 divides the pivot first; and a tiny q after a huge pivot in
  // the body, where it forms q / qhat first. Rows: q at z(4k-3), e at z(4k-1).
  struct Case {
    const char* what;
    std::vector<double> q, e;
    int row;  // the pivot d_row that underflows in dlasq5
  };
  const Case cases[] = {
      {"last rows", {4e-55, 2e279, 3e279}, {1e279, 5e278}, 2},
      {"body", {1e279, 1e-60, 2.0, 3.0, 5.0}, {1e-10, 1.0, 1.0, 1.0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n0 = int(c.q.size());
    std::vector<double> z(4 * n0 + 4, 0.0);
    for (int k = 1; k <= n0; ++k) {
      z[4 * k - 4] = c.q[k - 1];
      if (k < n0) z[4 * k - 2] = c.e[k - 1];
    }
    // The reference pivots, row by row, in long double.
    long double d = c.q[0];
    for (int k = 1; k < c.row; ++k) d = pivot(d, c.e[k - 1], c.q[k], 0.0L);
    const double want = double(d);
    const Sweep a = lapack_sweep(z, n0, 0, 0.0, 0.0);
    const Sweep b = own_sweep(z, n0, 0, 0.0, 0.0);
    // The pivot is dnm1 in a three-row block, dnm2 in the five-row one.
    const double got = n0 == 3 ? b.out[4] : b.out[5];
    const double lost = n0 == 3 ? a.out[4] : a.out[5];
    EXPECT_NEAR(got / want, 1.0, 1e-15) << "pivot " << got << ", want " << want;
    EXPECT_FALSE(std::fabs(lost / want - 1.0) < 1e-3) << "the case no longer underflows";
  }
}

// A bidiagonal of order 32 with entries over 1e-19..1e18 whose two smallest
// singular values (2.3e-182, 6.8e-256) dlasq1 returns as 0.
TEST(DqdsStep, SolversKeepTheTinyValuesOfAWideRangeMatrix) {
  Matrix m{"order 32",
           {1.8989668491501708e-05, 0.457372737428619,      4.1254116421465481e-05,
            2.7660133958287234e-12, 3.872189444981577e-19,  7.5826192183623394e-19,
            9.7986308379554191e-18, 1010954.5278082982,     1.2938621453050762e+18,
            616.38354687666754,     2.2328411574553226e+17, 5.986155442508071e-14,
            17384313.67184294,      1.8341762049844327e-18, 1.7755437573824838e+17,
            0.00035922799047471976, 9.3118856303724416e+17, 0.5623980666567846,
            55.970344504388187,     1.2534541464041995e-09, 7.9610322033040585e-19,
            306962.21490932582,     15069.827864272291,     4.5498478214472597e-13,
            2.7397729912658171e-12, 91302787.7121737,       29013732.232951213,
            1.1121878635506272e-18, 1.1234564508282721e-08, 7.788384140518369e-11,
            88471025.096198529,     1.4880888215886338e-15},
           {1080.0278459647175,     59551461107303.961,     17481923797143.844,
            52207334945.466949,     6077502274896152,       2.6667787544715341e+18,
            750.73013316387471,     9.762115086392734e-10,  2.4824645192133715e-09,
            3.1431792722421849e-05, 9.1443984119946772e-17, 889035419853.62256,
            1.6833984481210388e-17, 2.4251825754561377e-05, 3.7090539896676334e-07,
            2995641.571266985,      2.2518150480541484e-07, 1.9350071000162546e-18,
            157494.97930416319,     1100.1440613209563,     5.0752165802143478e+18,
            24742015961.984646,     20.258453570175419,     6.7659046782976219e-13,
            861058860368655,        4599981182273012,       11914284991459564,
            0.084255890929173974,   6.3679640917333032e-10, 1.505876858670072e+17,
            4.6327967360736681e-06, 0.0}};
  const GkBisection gk(m.q, m.e);
  for (Solver s : with_automatic) {
    const SolverRun r = run_solver(s, m);
    ASSERT_EQ(r.info, 0) << solver_names[s];
    for (int i = 1; i <= 32; ++i)
      EXPECT_TRUE(gk.within(i, r.d[i - 1], 1e-13))
          << solver_names[s] << ": value " << i << " is " << r.d[i - 1] << ", bisection "
          << double(gk.value(i));
  }
}

}  // namespace

// The own shift against LAPACK's dlasq4 from random states that reach each
// of its kinds: pivots equal to the last, second-last or third-last one or
// to none, none to three values just deflated, tails whose ratios run to
// the top, stop early or break off (an e above its q), ties that make the
// same shift kind repeat.
TEST(DqdsShift, AsDlasq4FromRandomStates) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int kinds[13] = {};
  int kept_tau = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const int i0 = 1 + int(gen() % 3);
    const int n0 = i0 + 2 + int(gen() % 7);
    const int pp = int(gen() % 2);
    // Entries of every scale; the couplings mostly below their q, so that
    // the tails' ratios run on, and now and then far below.
    const double scale = std::exp(20.0 * u(gen) - 10.0);
    std::vector<double> z(4 * n0 + 4);
    for (double& x : z) x = scale * std::exp(6.0 * u(gen) - 3.0);
    for (int k = i0; k <= n0; ++k)
      for (int p = 0; p < 2; ++p) {
        if (u(gen) < 0.8) z[4 * k - 2 + p - 1] *= std::exp(-12.0 * u(gen));
        if (u(gen) < 0.05) z[4 * k - 2 + p - 1] = 0.0;
      }
    const double d[3] = {scale * u(gen), scale * u(gen), scale * u(gen)};  // dn, dn1, dn2
    const int pick = int(gen() % 5);  // dmin: dn, dn1, dn2, another, not positive
    const double dmin = pick < 3 ? d[pick] : pick == 3 ? 1e-3 * scale : -scale * u(gen);
    const double dmin1 = u(gen) < 0.5 ? d[1] : std::min(dmin, d[1]);
    const double dmin2 = u(gen) < 0.5 ? d[2] : std::min(dmin1, d[2]);
    const int n0in = n0 + int(gen() % 4);
    const int ttype0 = u(gen) < 0.3 ? -6 : u(gen) < 0.3 ? -18 : -int(gen() % 12);
    const double tau0 = u(gen);
    double tau_a = tau0, tau_b = tau0, g_a = u(gen), g_b = g_a;
    int tt_a = ttype0, tt_b = ttype0;
    dlasq4(i0, n0, z.data(), pp, n0in, dmin, dmin1, dmin2, d[0], d[1], d[2], tau_a, tt_a, g_a);
    dqds_shift(i0, n0, z.data(), pp, n0in, dmin, dmin1, dmin2, d[0], d[1], d[2], tau_b, tt_b,
               g_b);
    ASSERT_TRUE(same(&tau_a, &tau_b, 8) && tt_a == tt_b && same(&g_a, &g_b, 8))
        << "trial " << trial << ": tau " << tau_a << " / " << tau_b << ", kind " << tt_a
        << " / " << tt_b;
    if (tt_a >= -12 && tt_a <= -1) kinds[-tt_a] += 1;
    if (tt_b != -1 && same(&tau_b, &tau0, 8)) kept_tau += 1;
  }
  for (int t = 1; t <= 12; ++t) EXPECT_GT(kinds[t], 100) << "shift kind " << -t;
  EXPECT_GT(kept_tau, 1000) << "tails that break off";
}

// Up to four blocks of one array side by side, transformed at once and one
// at a time from the same states: the same array and states bit for bit.
// Random entries, lengths and shifts (some zero, some too large), and the
// body whose quotient underflows, which takes the safe form again.
TEST(DqdsSweep, SeveralAtOnceAsOneAtATime) {
  std::mt19937_64 gen(9);
  std::uniform_real_distribution<double> u(std::log(1e-3), std::log(1e3)), f(0.0, 1.0);
  const double body[] = {1e279, 1e-10, 1e-60, 1.0, 2.0, 1.0, 3.0, 1.0, 5.0};
  for (int trial = 0; trial < 300; ++trial) {
    const int count = 1 + trial % 4;
    std::vector<double> z;
    dqds_state s[4];
    for (int l = 0; l < count; ++l) {
      const int rows = 3 + int(f(gen) * (l % 2 == 0 ? 6 : 40));
      s[l].i0 = int(z.size()) / 4 + 1;
      s[l].n0 = s[l].i0 + rows - 1;
      for (int i = 0; i < 4 * rows; ++i) z.push_back(f(gen) < 0.03 ? 0.0 : std::exp(u(gen)));
      s[l].pp = int(f(gen) * 2);
      s[l].sigma = trial % 3 == 0 ? 0.0 : std::exp(u(gen));
      s[l].tau = trial % 5 == 1 ? 0.0 : std::exp(u(gen)) * f(gen);
    }
    if (trial % 7 == 0) {  // the underflowing body in the last block
      dqds_state& b = s[count - 1];
      b.n0 = b.i0 + 4;
      b.pp = 0;
      b.tau = 0.0;
      z.resize(4 * std::size_t(b.n0));
      for (int k = 0; k < 5; ++k) {
        z[4 * std::size_t(b.i0 + k) - 4] = body[2 * k];
        if (k < 4) z[4 * std::size_t(b.i0 + k) - 2] = body[2 * k + 1];
      }
    }
    z.resize(z.size() + 8, 1.0);
    std::vector<double> z1 = z;
    dqds_state s1[4];
    dqds_state* at[4];
    for (int l = 0; l < count; ++l) {
      s1[l] = s[l];
      at[l] = &s[l];
      dqds_state& t = s1[l];
      dqds_sweep(t.i0, t.n0, z1.data(), t.pp, t.tau, t.sigma, t.dmin, t.dmin1, t.dmin2, t.dn,
                 t.dn1, t.dn2);
    }
    dqds_sweeps(z.data(), at, count);
    ASSERT_TRUE(same(z.data(), z1.data(), 8 * z.size())) << "trial " << trial;
    for (int l = 0; l < count; ++l)
      ASSERT_EQ(key(s[l], {}), key(s1[l], {})) << "trial " << trial << ", block " << l;
  }
}

// The gathered values in decreasing order, +0 before -0, on either side of
// the order where the sort's digits widen, with the values that order
// their bits unlike their magnitudes (zeros, subnormals, infinity) and
// ties; with a NaN, the comparison sort's, the NaN last (that sort leaves
// the order of +0 and -0 open, so there the zeros are +0).
TEST(QdGather, DecreasingAsAComparisonSort) {
  const auto before = [](double a, double b) {
    return a > b || (a == b && !std::signbit(a) && std::signbit(b));
  };
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> ex(-300.0, 300.0);
  for (const int n : {300, 4095, 4096, 5000}) {
    for (const bool nan : {false, true}) {
      std::vector<double> v(n);
      for (double& x : v) x = std::pow(10.0, ex(rng));
      const double special[] = {0.0, nan ? 0.0 : -0.0, 4e-320, 5e-324, HUGE_VAL, v[0], v[1], 1.0};
      for (int i = 0; i < 8; ++i) v[(i * 997) % n] = special[i];
      if (nan) v[n / 2] = std::nan("");
      std::vector<double> z(4 * std::size_t(n) + 8, 7.0);
      for (int k = 0; k < n; ++k) z[4 * k] = v[k];
      qd_gather(z.data(), n);
      std::sort(v.begin(), v.end(), [&](double a, double b) {
        return b != b ? a == a : a == a && before(a, b);
      });
      EXPECT_TRUE(same(z.data(), v.data(), n * sizeof(double))) << "n = " << n << ", NaN " << nan;
    }
  }
}
