// The three solvers against LAPACK's dlasq1 on the benchmark families and on
// seeded random bidiagonals, and their small orders, argument errors,
// result slots and statistics lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "aedqds.h"
#include "lapack.h"
#include "solver_lines.h"
#include "random_matrices.h"
#include "solver_runs.h"
#include "xerbla_recorder.h"

namespace {

// These tests check the lines the solvers write, which are off by default.
const bool lines_were_on = set_solver_lines(true);

// Builds 45 matrices: eight families and seven random kinds, at three orders each. The seed is
// 1234 + n, for example 1934 at order 700, so a failure can be repeated from the matrix name
// alone.
std::vector<Matrix> test_matrices() {
  std::vector<Matrix> ms;
  for (int mtype : {2, 3, -3, 4, -6, 6, 7, 8})
    for (int n : {37, 400, 1500}) ms.push_back(family(mtype, n));
  for (const char* kind : {"uniform", "graded", "clustered", "tiny", "huge", "splits", "signs"})
    for (int n : {50, 700, 2000}) ms.push_back(random_matrix(kind, n, 1234u + unsigned(n)));
  return ms;
}

TEST(Solvers, AgreeWithDlasq1AndDeflateEarly) {
  const std::vector<Matrix> ms = test_matrices();
  for (Solver s : solvers) {
    int deflated_large = 0;
    for (const Matrix& m : ms) {
      const int n = int(m.q.size());
      const SolverRun ref = reference(m);
      ASSERT_EQ(ref.info, 0) << m.name;
      const SolverRun r = run_solver(s, m);
      ASSERT_EQ(r.info, 0) << solver_names[s] << " on " << m.name;
      EXPECT_LE(worst_rel_diff(r.d, ref.d), 1e-13) << solver_names[s] << " on " << m.name;
      // Reading backwards in ascending order means the values descend. A NaN could slip through
      // this check, but worst_rel_diff counts it as the largest difference and fails the line
      // above.
      EXPECT_TRUE(std::is_sorted(r.d.rbegin(), r.d.rend())) << m.name;
      // adf_time starts at -1 and stays there when no core runs. The slot read by deflated() then
      // holds no count, so such a run must not enter the sum.
      if (n >= 1500 && r.adf_time >= 0.0) deflated_large += int(r.deflated());
    }
    // The count is summed over the large matrices, so a single one of them may deflate nothing
    // early without failing the test.
    EXPECT_GT(deflated_large, 0) << solver_names[s] << " deflated nothing early";
  }
}

TEST(Solvers, BenchmarkMatrixDeflatesInEverySolver) {
  const Matrix m = family(-3, 3000);
  const SolverRun ref = reference(m);
  for (Solver s : solvers) {
    const SolverRun r = run_solver(s, m);
    ASSERT_EQ(r.info, 0);
    EXPECT_LE(worst_rel_diff(r.d, ref.d), 1e-13) << solver_names[s];
    EXPECT_GT(r.deflated(), 100.0) << solver_names[s];
    // This slot holds the divisions divided by n squared. Both runs have order 3000, so comparing
    // the scaled values compares the counts themselves.
    EXPECT_LT(r.work[2 * 3000 + 3], ref.work[2 * 3000 + 3]) << solver_names[s]
                                                            << ": no fewer divisions";
  }
}

TEST(Solvers, WithoutWindowDeflationReproduceDlasq1Exactly) {
  // A window bound above n/2 switches window deflation off: both shifted
  // cores are then the plain dqds iteration, bit for bit, reversed or not.
  Matrix rising = family(-3, 600);  // d = 1..n: the cores start by reversing it
  std::reverse(rising.q.begin(), rising.q.end());
  // The last entry of e is no coupling and has to stay in place. With n = 4, (e1, e2, e3, x)
  // becomes (e3, e2, e1, x); reversing x as well would shift the couplings against the diagonal
  // and give another matrix.
  std::reverse(rising.e.begin(), rising.e.end() - 1);
  for (const Matrix& m : {family(-3, 600), family(7, 600), rising, random_matrix("graded", 500, 7u),
                          random_matrix("uniform", 500, 8u)}) {
    const int n = int(m.q.size());
    const SolverRun ref = reference(m);
    for (Solver s : {aggdef1_dqds, aggdef2_dqds}) {
      // Passing n as the window bound puts it above n/2 for these orders, 600 against 300 for
      // instance.
      const SolverRun r = run_solver(s, m, n);
      EXPECT_EQ(r.d, ref.d) << solver_names[s] << " on " << m.name;
      EXPECT_EQ(r.work[2 * n + 2], ref.work[2 * n + 2]) << "iterations on " << m.name;
      EXPECT_EQ(r.work[2 * n + 3], ref.work[2 * n + 3]) << "divisions on " << m.name;
      EXPECT_EQ(r.deflated(), 0.0);
    }
  }
}

TEST(Solvers, SmallOrdersAndDiagonal) {
  struct Case {
    std::vector<double> q, e, want;
  };
  double s1, s2;
  // dlas2 returns the smaller value first, so s2 is about 1.14 and s1 about 5.26, and the expected
  // result lists s1 before s2. The solvers have to match its rounding exactly, since the vectors
  // are compared without a tolerance.
  dlas2(3.0, -4.0, 2.0, s2, s1);
  const Case cases[] = {
      {{}, {}, {}},
      {{-2.5}, {}, {2.5}},
      {{-0.0}, {}, {0.0}},
      {{3.0, 2.0}, {-4.0}, {s1, s2}},
      {{1.0, -5.0, 0.0, 3.0}, {0.0, -0.0, 0.0}, {5.0, 3.0, 1.0, 0.0}},
  };
  for (Solver s : solvers) {
    for (const Case& c : cases) {
      const Matrix m{"small", c.q, c.e};
      // The work array is filled with -7 so that a write to it shows up below.
      const SolverRun r = run_solver(s, m, 10, -7.0);
      EXPECT_EQ(r.info, 0);
      EXPECT_EQ(r.d, c.want) << solver_names[s] << " order " << c.q.size();
      // No core runs: the work array and adf_time stay as they were.
      EXPECT_TRUE(std::all_of(r.work.begin(), r.work.end(), [](double w) { return w == -7.0; }));
      EXPECT_EQ(r.adf_time, -1.0);
      EXPECT_EQ(r.out.find(" # of"), std::string::npos);
    }
  }
}

TEST(Solvers, Dlasqd1SetsItsWindowParameters) {
  struct Case {
    int n, k_in, k_out, k0, p;
    const char* out;
  };
  const Case cases[] = {
      {20000, 10, 10, 2, 141, "kpree= 10 141\nkk= 141\n"},
      {3, 10, 10, 1, 1, "kpree= 10 1\nkk= 1\n"},
      {1, 7, 10, 2, 10, "kk= 0\n"},
      {0, 7, 10, 2, 0, "kk= 0\n"},
  };
  for (const Case& c : cases) {
    // A diagonal matrix: the core is not needed to see the parameters.
    std::vector<double> d(c.n, 1.0), e(c.n + 1, 0.0), work(4 * c.n + 4);
    // k0 and p start at -1 because dlasqd1 sets them itself. It also replaces k: the two smallest
    // orders pass 7 and get 10 back. For n = 20000, p is 141, the whole part of the square root,
    // since 141 squared is 19881 and 142 squared is 20164.
    int k = c.k_in, k0 = -1, p = -1, info = -9;
    double adf = 0.0;
    ::testing::internal::CaptureStdout();
    dlasqd1(c.n, k, k0, p, d.data(), e.data(), work.data(), nullptr, info, adf);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(k, c.k_out);
    EXPECT_EQ(k0, c.k0);
    EXPECT_EQ(p, c.p);
  }
}

TEST(Solvers, FrontEndRejectsNegativeOrder) {
  for (Solver s : solvers) {
    // The record is cleared for each solver, otherwise the call count of 1 would fail from the
    // second solver on.
    xerbla_record = {};
    Matrix m{"negative", {}, {}};
    std::vector<double> d{1.0}, e{1.0}, work(8, -7.0);
    int k = 10, k0 = 2, p = 3, info = 0;
    double adf = -1.0;
    ::testing::internal::CaptureStdout();
    if (s == aggdef1_dqds) dlasqd10(-1, k, k0, p, d.data(), e.data(), work.data(), nullptr, info, adf);
    if (s == aggdef2_dqds) dlasqdd1(-1, k, k0, p, d.data(), e.data(), work.data(), nullptr, info, adf);
    if (s == aggdef2_dqd) dlasqd1(-1, k, k0, p, d.data(), e.data(), work.data(), nullptr, info, adf);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(info, -2);
    // The three front ends report under the name of the LAPACK routine, so the record does not
    // tell which one was called. The checks below show that the call returned before writing to
    // d[0], work or adf.
    EXPECT_EQ(xerbla_record.name, "DLASQ1");
    EXPECT_EQ(xerbla_record.arg, 2);
    EXPECT_EQ(xerbla_record.calls, 1);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(work, std::vector<double>(8, -7.0));
    EXPECT_EQ(adf, -1.0);
  }
}

using core_fn = void (*)(const int&, const int&, const int&, const int&, const double&, double*,
                         int*, int&, double&);
// The tests below index this table, and their expectations depend on the order: 0 is the core
// without Givens rotations, 2 the one with a fifth statistics line.
const core_fn cores[] = {dlasqd20, dlasqdd2, dlasqd2};

// From order 3 on, info is -(200 + i) with i the 1-based position of the first negative entry: in
// the last case entries 4 and 5 are negative and -204 comes back. Order 2 reports a plain -2 for
// the whole array.
TEST(Cores, ArgumentErrors) {
  struct Case {
    int n;
    std::vector<double> z;  // entry layout
    int info, arg;
  };
  const Case cases[] = {
      {-1, {}, -1, 1},
      {1, {-1.0}, -201, 2},
      {2, {1.0, -1.0, 1.0}, -2, 2},
      {2, {1.0, 1.0, -1.0}, -2, 2},
      {3, {-1.0, 1.0, 1.0, 1.0, 1.0}, -201, 2},
      {3, {1.0, 1.0, 1.0, -1.0, 1.0}, -204, 2},
      {3, {1.0, 1.0, 1.0, 1.0, -1.0}, -205, 2},
      {4, {1.0, 1.0, 1.0, -1.0, -1.0, 1.0, 1.0}, -204, 2},
  };
  for (core_fn core : cores) {
    for (const Case& c : cases) {
      xerbla_record = {};
      std::vector<double> z = c.z;
      // The padding of 5 also fills z(2n), which the cases leave out, so the zero found there at
      // the end must have been written by the core, even though the call failed.
      z.resize(4 * std::max(c.n, 1) + 8, 5.0);
      int info = 0;
      double adf = -1.0;
      ::testing::internal::CaptureStdout();
      core(c.n, 10, 2, 0, 1.0, z.data(), nullptr, info, adf);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(info, c.info) << "n=" << c.n;
      EXPECT_EQ(xerbla_record.name, "DLASQ2");
      EXPECT_EQ(xerbla_record.arg, c.arg);
      EXPECT_EQ(adf, -1.0);
      if (c.n >= 3) {
        EXPECT_EQ(z[2 * c.n - 1], 0.0) << "z(2n) is cleared first";
      }
    }
  }
}

TEST(Cores, OrdersOneTwoAndDiagonal) {
  for (core_fn core : cores) {
    xerbla_record = {};
    int info = 5;
    double adf = -1.0;
    // Negative zero is not less than zero, so it passes the argument check.
    std::vector<double> z1{-0.0, 3.0};
    core(1, 10, 2, 0, 1.0, z1.data(), nullptr, info, adf);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(xerbla_record.calls, 0);

    std::vector<double> z2{1.0, 0.0, 4.0, 0.0, 0.0, 0.0};
    core(2, 10, 2, 0, 1.0, z2.data(), nullptr, info, adf);
    EXPECT_EQ(info, 0);
    // The q values 1 and 4 are swapped, then the smaller is copied to the second place, leaving 4,
    // 1, 1. The last two slots hold the trace and the sum of the eigenvalues, both 5.
    EXPECT_EQ(z2, (std::vector<double>{4.0, 1.0, 1.0, 0.0, 5.0, 5.0}));

    std::vector<double> zd(16, 0.0);
    zd[0] = 2.0, zd[2] = 7.0, zd[4] = 1.0, zd[6] = 3.0;
    ::testing::internal::CaptureStdout();
    core(4, 10, 2, 0, 1.0, zd.data(), nullptr, info, adf);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(info, 0);
    EXPECT_EQ(std::vector<double>(zd.begin(), zd.begin() + 4),
              (std::vector<double>{7.0, 3.0, 2.0, 1.0}));
    // For a diagonal matrix the trace, 2 + 7 + 1 + 3, goes to z(2n-1), not to z(2n+1) as after a
    // full run.
    EXPECT_EQ(zd[6], 13.0);
    EXPECT_EQ(adf, -1.0);
  }
}

// Squared bidiagonal in the entry layout of a core.
std::vector<double> qd_input(const Matrix& m, std::size_t size) {
  const std::size_t n = m.q.size();
  std::vector<double> z(size, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    z[2 * i] = m.q[i] * m.q[i];
    // The last row has no coupling, so its e slot stays zero. For q = (3, 2) and a coupling of 4
    // the layout is 9, 16, 4, 0, and the sum 29 is the trace checked by the next test.
    if (i + 1 < n) z[2 * i + 1] = m.e[i] * m.e[i];
  }
  return z;
}

TEST(Cores, ResultSlotsAndStatisticsLines) {
  const Matrix m = family(-3, 1200);
  const int n = 1200;
  for (int v = 0; v < 3; ++v) {
    // Beyond the first 4n entries, 2n = 2400 remain as scratch for the windows; work_size asks for
    // 310 there at this order with k = 10.
    std::vector<double> z = qd_input(m, 6 * n);
    double trace = 0.0;
    for (int i = 0; i < 2 * n - 1; ++i) trace += z[i];
    int info = -9;
    double adf = -1.0;
    // 34 is the whole part of the square root of 1200, the window bound used for the dqd core.
    const int rk = v == 2 ? 34 : 10;
    ::testing::internal::CaptureStdout();
    cores[v](n, rk, 2, 0, 1.0, z.data(), nullptr, info, adf);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(info, 0);
    EXPECT_NEAR(z[2 * n], trace, 1e-15 * trace);
    EXPECT_NEAR(z[2 * n + 1], trace, 1e-12 * trace) << "sum of eigenvalues = trace";
    double sum = 0.0;
    // Adding from the smallest value upwards repeats the order of the core, which the exact
    // comparison below needs; the opposite order could differ in the last bits.
    for (int i = n - 1; i >= 0; --i) sum += z[i];
    EXPECT_EQ(z[2 * n + 1], sum);
    EXPECT_GE(z[2 * n + 4], 0.0);
    EXPECT_LE(z[2 * n + 4], 100.0);
    EXPECT_GE(adf, 0.0);

    // Four lines (five in the dqd core) carry the counters of the slots.
    std::istringstream in(out);
    std::string l1, l2, l3, l4, l5;
    // A missing line leaves its string empty, and sscanf then returns EOF, so the assertions below
    // fail as they should.
    std::getline(in, l1), std::getline(in, l2), std::getline(in, l3), std::getline(in, l4);
    int ndef = -1, nele = -1, ngiv = -1, ndiv = -1;
    float svd = -1;
    double adf_line = -1;
    ASSERT_EQ(std::sscanf(l1.c_str(), " # of aggressive deflation: %d", &ndef), 1) << out;
    ASSERT_EQ(std::sscanf(l2.c_str(), " # of deflated elements   : %d", &nele), 1) << out;
    ASSERT_EQ(std::sscanf(l3.c_str(), " # of givens rotations,divisions: %d %d", &ngiv, &ndiv), 2);
    ASSERT_EQ(std::sscanf(l4.c_str(), " svd and aggdef time      : %f %lf", &svd, &adf_line), 2);
    EXPECT_GT(ndef, 0);
    EXPECT_EQ(double(nele), z[2 * n + 5]);
    EXPECT_EQ(double(ndiv) / (double(n) * n), z[2 * n + 3]);
    // Equality holds only if the line prints enough digits for the time to be read back unchanged.
    EXPECT_EQ(adf_line, adf);
    if (v == 0) {
      EXPECT_EQ(ngiv, 0);
    } else {
      EXPECT_EQ(svd, 0.0f);
    }
    if (v == 2) {
      EXPECT_TRUE(std::getline(in, l5));
      EXPECT_EQ(l5.rfind(" dqd time      : ", 0), 0u) << l5;
    }
    EXPECT_FALSE(std::getline(in, l5)) << "extra line: " << l5;
  }
}

TEST(Cores, ReverseLineOnlyInTheDqdsBasedCores) {
  // A zero first q and a positive last one make these cores reverse.
  std::vector<double> base{0.0, 1.0, 2.0, 1.0, 3.0, 1.0, 4.0, 0.0};
  for (int v = 0; v < 3; ++v) {
    std::vector<double> z = base;
    z.resize(64, 0.0);
    int info = -9;
    double adf = 0.0;
    ::testing::internal::CaptureStdout();
    cores[v](4, 10, 2, 0, 1.0, z.data(), nullptr, info, adf);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(info, 0);
    // rfind from position 0 tests for a prefix, so the line must come before the statistics. The
    // two numbers are the first and last q, 0 and 4. Core 0 must not print it, which says nothing
    // about whether it reverses.
    EXPECT_EQ(out.rfind("Reverse! 0.0000000000000000 4.0000000000000000\n", 0) == 0, v != 0)
        << out;
  }
}

}  // namespace
