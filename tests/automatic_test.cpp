// The automatic method against dlasq1 on the families and random bidiagonals,
// its small orders and argument errors, its silence, and that its decisions
// (windows, zero-shift epochs) depend on the matrix only.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "aedqds.h"
#include "automatic.h"
#include "dqds_small_blocks.h"
#include "qd_array.h"
#include "dlasqd2.h"
#include "matrix_classes.h"
#include "random_matrices.h"
#include "solver_runs.h"
#include "xerbla_recorder.h"

namespace {

const double eps = std::numeric_limits<double>::epsilon();

// Runs the core directly on the squared matrix, with its statistics.
std::vector<double> core_run(const Matrix& m, dqds_counts& st, int& info,
                             std::vector<aedqds::history_point>* history = nullptr) {
  const int n = int(m.q.size());
  std::vector<double> z(work_size(n, 10), 0.0);
  for (int i = 0; i < n; ++i) {
    z[2 * i] = m.q[i] * m.q[i];
    if (i + 1 < n) z[2 * i + 1] = m.e[i] * m.e[i];
  }
  double adf = -1.0;
  automatic_core(n, z.data(), info, adf, &st, history);
  return z;
}

TEST(Automatic, AgreesWithDlasq1AndPrintsNothing) {
  std::vector<Matrix> ms;
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8})
    for (int n : {3, 37, 400, 2500}) ms.push_back(family(mtype, n));
  for (const char* kind : {"uniform", "ramp", "loguniform", "signs"})
    for (int n : {4, 300, 3000}) ms.push_back(random_matrix(kind, n, 77u + unsigned(n)));
  for (const Matrix& m : ms) {
    const SolverRun ref = reference(m);
    const SolverRun r = run_solver(automatic, m);
    ASSERT_EQ(r.info, 0) << m.name;
    EXPECT_EQ(r.out, "") << m.name;
    const int n = int(m.q.size());
    EXPECT_LE(worst_rel_diff(r.d, ref.d), 0.25 * std::max(n, 8) * eps) << m.name;
  }
}

TEST(Automatic, WindowsStayInsideTheDocumentedWork) {
  // Work of exactly 4n + 4 max(floor(sqrt(n)) + 1, 11) doubles, on matrices
  // whose windows fill and grow to their largest (checked under ASan).
  for (int n : {30, 120, 143, 144, 2000}) {
    for (const Matrix& m : {random_matrix("ramp", n, 9u), family(-3, n)}) {
      const std::size_t w = std::size_t(std::max(int(std::sqrt(double(n))) + 1, 11));
      std::vector<double> d = m.q, e = m.e, work(4 * std::size_t(n) + 4 * w);
      int info = -9;
      double adf = 0.0;
      dlasqa1(n, d.data(), e.data(), work.data(), info, adf);
      EXPECT_EQ(info, 0) << m.name;
      EXPECT_LE(worst_rel_diff(d, reference(m).d), 0.25 * n * eps) << m.name;
    }
  }
}

TEST(Automatic, SmallOrdersDiagonalAndZeros) {
  struct Case {
    std::vector<double> d, e, want;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{-3.0}, {0.0}, {3.0}},
      {{3.0, 4.0}, {0.0, 0.0}, {4.0, 3.0}},
      {{1.0, -5.0, 2.0}, {0.0, 0.0, 0.0}, {5.0, 2.0, 1.0}},
      {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Matrix m{"case", c.d, c.e};
    const SolverRun r = run_solver(automatic, m);
    EXPECT_EQ(r.info, 0);
    EXPECT_EQ(r.d, c.want);
  }
  // A 2 x 2 with coupling: the closed form of dlasq1.
  const Matrix m{"2x2", {3.0, 1.0}, {2.0, 0.0}};
  const SolverRun r = run_solver(automatic, m), ref = reference(m);
  EXPECT_LE(worst_rel_diff(r.d, ref.d), 2 * eps);
}

TEST(Automatic, CoreRejectsNegativeEntriesByPosition) {
  // Entry layout: q1 e1 q2 e2 q3; the core reports 200 + position.
  for (int pos : {1, 2, 3, 4, 5}) {
    std::vector<double> z(40, 1.0);
    z[std::size_t(pos - 1)] = -1.0;
    xerbla_record = {};
    int info = 0;
    double adf = 0.0;
    automatic_core(3, z.data(), info, adf, nullptr, nullptr);
    EXPECT_EQ(info, -(200 + pos));
    EXPECT_EQ(xerbla_record.name, "DLASQ2");
    EXPECT_EQ(xerbla_record.calls, 1);
  }
  int info = 0;
  double adf = 0.0;
  std::vector<double> z(4, 0.0);
  automatic_core(-1, z.data(), info, adf, nullptr, nullptr);
  EXPECT_EQ(info, -1);
}

TEST(Automatic, DecisionsDependOnTheMatrixOnly) {
  // The same matrix twice gives the same values bit for bit and the same
  // counts; the windows do the work on the ramp and on family -3.
  for (const Matrix& m : {random_matrix("ramp", 3000, 5u), family(-3, 3000), family(6, 2000)}) {
    dqds_counts a, b;
    int ia = -9, ib = -9;
    const std::vector<double> za = core_run(m, a, ia), zb = core_run(m, b, ib);
    ASSERT_EQ(ia, 0);
    ASSERT_EQ(ib, 0);
    const int n = int(m.q.size());
    for (int i = 0; i < n + 6; ++i) EXPECT_EQ(za[std::size_t(i)], zb[std::size_t(i)]) << i;
    EXPECT_EQ(a.iter, b.iter);
    EXPECT_EQ(a.ndiv, b.ndiv);
    EXPECT_EQ(a.nele, b.nele);
    EXPECT_EQ(a.zero_steps, b.zero_steps);
    EXPECT_EQ(double(a.nele), za[std::size_t(2 * n + 5)]);
    if (m.name.rfind("family 6", 0) != 0) {
      EXPECT_GT(a.nele, n / 2) << m.name;
      EXPECT_LT(a.ndiv, std::int64_t(n) * n / 4) << m.name;
    }
  }
}

TEST(Automatic, EachBlockIsServedAsAMatrixOfItsOrder) {
  // Copies of one ramp block, uncoupled: each copy takes the steps, windows
  // and zero-shift epochs of the block alone, whatever the order around it.
  auto blocks = [](int copies) {
    const int b = 500;
    Matrix m{"ramp blocks", {}, {}};
    for (int i = 0; i < copies * b; ++i) {
      m.q.push_back(b - i % b);
      m.e.push_back((i + 1) % b == 0 ? 0.0 : 1.0);
    }
    return m;
  };
  dqds_counts one;
  int info = -9;
  const std::vector<double> z1 = core_run(blocks(1), one, info);
  ASSERT_EQ(info, 0);
  ASSERT_GT(one.ndef, 0);
  ASSERT_GT(one.zero_steps, 0);
  for (int copies : {2, 9}) {
    dqds_counts many;
    const std::vector<double> z = core_run(blocks(copies), many, info);
    ASSERT_EQ(info, 0);
    for (int i = 0; i < copies * 500; ++i)
      ASSERT_EQ(z[std::size_t(i)], z1[std::size_t(i / copies)]) << copies << " copies, " << i;
    // The two initial transforms run once over the whole matrix.
    EXPECT_EQ(many.iter - 2, copies * (one.iter - 2)) << copies;
    EXPECT_EQ(many.ndef, copies * one.ndef) << copies;
    EXPECT_EQ(many.nele, copies * one.nele) << copies;
    EXPECT_EQ(many.zero_steps, copies * one.zero_steps) << copies;
  }
}

TEST(Automatic, SmallBlocksTakeTheStepsOfTheIterationsOwnLoop) {
  // Matrices that split into blocks of a few rows or a few dozen, and one
  // with a large block among them: the small blocks' own path against the iteration's
  // loop, which a convergence history takes throughout. Values bit for bit
  // and every count, in every core.
  std::vector<Matrix> ms;
  for (const char* c : {"loguniform8", "weak", "blocks45"}) {
    Matrix m{c, std::vector<double>(3000), std::vector<double>(3000)};
    ASSERT_TRUE(fill_matrix_class(c, 3000, default_class_seed, m.q.data(), m.e.data()));
    ms.push_back(m);
  }
  ms.push_back(random_matrix("splits", 2000, 3u));
  ms.push_back(ms[0]);
  for (int i = 1000; i < 1400; ++i) ms.back().q[i] = ms.back().e[i] = 1.0;  // 400 rows coupled
  for (const Matrix& m : ms) {
    const int n = int(m.q.size());
    for (core_variant v : {core_variant::aggdef1_dqds, core_variant::aggdef2_dqds,
                           core_variant::aggdef2_dqd, core_variant::automatic}) {
      SCOPED_TRACE(m.name + ", core " + std::to_string(int(v)));
      std::vector<double> z[2];
      dqds_counts c[2];
      for (int h = 0; h < 2; ++h) {
        z[h].assign(work_size(n, 141), 0.0);
        for (int i = 0; i < n; ++i) {
          z[h][2 * i] = m.q[i] * m.q[i];
          if (i + 1 < n) z[h][2 * i + 1] = m.e[i] * m.e[i];
        }
        std::vector<aedqds::history_point> points;
        int info = -9;
        double adf = 0.0;
        const int rk = v == core_variant::aggdef2_dqd ? 141 : 10;
        dlasqd_core(v, n, rk, 2, z[h].data(), info, adf, &c[h], h == 1 ? &points : nullptr);
        ASSERT_EQ(info, 0);
      }
      for (int i = 0; i < n + 6; ++i) ASSERT_EQ(z[0][i], z[1][i]) << i;
      EXPECT_EQ(c[0].iter, c[1].iter);
      EXPECT_EQ(c[0].ndiv, c[1].ndiv);
      EXPECT_EQ(c[0].nfail, c[1].nfail);
      EXPECT_EQ(c[0].nele, c[1].nele);
      EXPECT_EQ(c[0].zero_steps, c[1].zero_steps);
    }
  }
}

TEST(Automatic, SmallBlocksSeveralAtOnceAsOneAtATime) {
  // Blocks of the given rows from the bottom up (e = 0 between them), over
  // log-uniform entries on [1e-8, 1e8] (which split again as the shift
  // grows) or a ramp (which does not), stepped in lanes and one at a time
  // from the same set-up: the array, the counts, the passes, the status and
  // the block left begun bit for bit. A block above the small ones ends the
  // run; a step limit of one or two steps a row fails some of the blocks
  // (the first failure in the serial order is reported, with the counts of
  // that order, so only the array may differ then); a stop flag set before
  // the run stops it at once.
  struct Case {
    const char* what;
    std::vector<int> rows;  // block rows, bottom first
    bool ramp;
    std::int64_t per_row;
    bool left_begun;  // a large block at the end
  };
  std::vector<int> mixed;
  for (int i = 0; i < 60; ++i) mixed.push_back(std::vector<int>{1, 2, 3, 5, 20, 60}[i * 7 % 6]);
  const std::vector<int> runs = {5, 5, 5, 5, 5, 20, 20, 20, 20, 20, 20, 3, 3, 3, 3, 60, 60, 60,
                                 60, 2, 1, 45, 45, 45, 45, 45, 44, 46, 1, 30, 31, 29, 32};
  std::vector<int> large = runs;
  large.push_back(80);
  large.push_back(5);
  const Case cases[] = {
      {"mixed, log-uniform", mixed, false, dqds_steps_per_row, false},
      {"runs, log-uniform", runs, false, dqds_steps_per_row, false},
      {"runs, ramps", runs, true, dqds_steps_per_row, false},
      {"runs, a large block above", large, true, dqds_steps_per_row, true},
      {"runs, step limit 2 a row", runs, false, 2, false},
      {"runs of ramps, step limit 1 a row", runs, true, 1, false},
  };
  std::mt19937_64 gen(21);
  std::uniform_real_distribution<double> lu(std::log(1e-8), std::log(1e8));
  for (const Case& c : cases) {
    std::vector<double> q, e;
    for (auto b = c.rows.rbegin(); b != c.rows.rend(); ++b) {
      for (int i = 0; i < *b; ++i) {
        if (!q.empty()) e.push_back(i == 0 ? 0.0 : c.ramp ? 1.0 : std::exp(lu(gen)));
        q.push_back(c.ramp ? double(*b - i) : std::exp(lu(gen)));
      }
    }
    const int n = int(q.size());
    for (bool stopped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (stopped ? ", stopped" : ""));
      const std::atomic<bool> stop{stopped};
      struct Run {
        std::vector<double> z;
        dqds_counts k;
        dqds_state s;
        std::int64_t pass = 1;
        int status = -1;
      } r[2];
      for (int w = 0; w < 2; ++w) {
        Run& x = r[w];
        x.z.assign(4 * std::size_t(n), 0.0);
        for (int i = 0; i < n; ++i) {
          x.z[2 * i] = q[i] * q[i];
          if (i + 1 < n) x.z[2 * i + 1] = e[i] * e[i];
        }
        double ends[2];
        qd_begin(x.z.data(), n, ends);
        x.s.n0 = n;
        ASSERT_TRUE(x.s.begin_block(x.z.data(), n));
        x.status = dqds_small_blocks(x.z.data(), n, 1, x.s, x.k, dqds_small_rows, x.pass, n + 1,
                                     &stop, w == 0 ? 1 : dqds_small_width, c.per_row);
      }
      EXPECT_EQ(r[0].status, r[1].status);
      EXPECT_EQ(r[0].status, stopped ? dqds_stopped : c.per_row < 3 ? 2 : 0);
      EXPECT_EQ(r[0].k.iter, r[1].k.iter);
      EXPECT_EQ(r[0].k.ndiv, r[1].k.ndiv);
      EXPECT_EQ(r[0].k.nfail, r[1].k.nfail);
      EXPECT_EQ(r[0].pass, r[1].pass);
      if (r[0].status != 0) continue;
      EXPECT_TRUE(r[0].s == r[1].s);
      if (c.left_begun) {
        EXPECT_GE(r[0].s.n0 - r[0].s.i0, dqds_small_rows);  // left begun
      } else {
        EXPECT_LT(r[0].s.n0, 1);
      }
      for (std::size_t i = 0; i < r[0].z.size(); ++i) ASSERT_EQ(r[0].z[i], r[1].z[i]) << i;
    }
  }
}

TEST(Automatic, ZeroShiftEpochsInFlightAgreeAndRecordTheirSteps) {
  // Family 3 takes zero-shift epochs at these orders, several steps in flight.
  for (int n : {1000, 2000}) {
    const Matrix m = family(3, n);
    dqds_counts st;
    int info = -9;
    std::vector<aedqds::history_point> h;
    const std::vector<double> z = core_run(m, st, info, &h);
    ASSERT_EQ(info, 0);
    EXPECT_GT(st.zero_steps, 0) << m.name;
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = std::sqrt(z[std::size_t(i)]);
    EXPECT_LE(worst_rel_diff(v, reference(m).d), 0.25 * n * eps) << m.name;

    // The history counts the steps in flight one by one: every value once,
    // the active order falling by what each point deflates, steps in order.
    ASSERT_FALSE(h.empty());
    std::int64_t active = n, total = 0, windows = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
      EXPECT_EQ(h[i].active_order, active - h[i].deflated) << i;
      if (i > 0) {
        EXPECT_GE(h[i].steps, h[i - 1].steps) << i;
      }
      active = h[i].active_order;
      total += h[i].deflated;
      if (h[i].window) windows += h[i].deflated;
    }
    EXPECT_EQ(total, n);
    EXPECT_EQ(windows, st.nele);
    EXPECT_LE(h.back().steps, st.iter);
  }
}

}  // namespace
