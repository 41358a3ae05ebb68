// The C++ part of the Python module: the dense reduction and the threads
// for many matrices (here also under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <type_traits>
#include <limits>
#include <random>
#include <stdexcept>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bidiagonal_form.h"
#include "dense_singular_values.h"
#include "lapack.h"
#include "method_names.h"
#include "parallel_jobs.h"
#include "qr_factor.h"
#include "solve_many.h"

namespace {

// The seed fixes the sequence, so a failing test fails again on the same numbers.
std::vector<double> uniform(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = u(gen);
  return x;
}

// Values of LAPACK's dgesvd for the row-major matrix a.
std::vector<double> dgesvd_values(std::vector<double> a, int rows, int cols) {
  std::vector<double> s(std::min(rows, cols)), work(1);
  // Stand for U and V^T, which "N" leaves unreferenced; their leading dimensions must still be at
  // least 1.
  double u = 0, vt = 0;
  int info = 0;
  // Row-major a is the column-major cols x rows transpose: same values.
  dgesvd("N", "N", cols, rows, a.data(), std::max(cols, 1), s.data(), &u, 1, &vt, 1,
         work.data(), -1, info);
  // The first call, with a workspace length of -1, only wrote the best length into work[0].
  work.resize(std::size_t(work[0]));
  dgesvd("N", "N", cols, rows, a.data(), std::max(cols, 1), s.data(), &u, 1, &vt, 1,
         work.data(), int(work.size()), info);
  EXPECT_EQ(info, 0);
  return s;
}

// Values of the row-major matrix a through dense_stack: row-major a is its
// transpose in column-major order, with the same values.
std::vector<double> dense_singular_values(std::vector<double> a, int rows, int cols,
                                          const aedqds::options& opt) {
  std::vector<double> values(std::size_t(std::min(rows, cols)));
  dense_stack(a.data(), 1, cols, rows, opt, 1, values.data(), [](std::size_t) { return ""; });
  return values;
}

// The largest difference relative to the bigger of the two magnitudes, entry by entry, so small
// singular values count as much as large ones: 2 against 1 gives 0.5. A pair of zeros is skipped,
// as it would divide 0 by 0.
double max_rel_diff(const std::vector<double>& x, const std::vector<double>& y) {
  EXPECT_EQ(x.size(), y.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    const double scale = std::max(std::abs(x[i]), std::abs(y[i]));
    if (scale > 0) worst = std::max(worst, std::abs(x[i] - y[i]) / scale);
  }
  return worst;
}

// The shapes take in a single entry, one row, one column, squares and both orientations, and every
// method must meet the same bound against one dgesvd result.
TEST(DenseSingularValues, AgreesWithDgesvdOnEveryShape) {
  const int shapes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {40, 40}, {70, 31}, {31, 70}, {120, 119}};
  for (const auto& s : shapes) {
    // The seed depends on the order of the two sizes, so 70 x 31 and 31 x 70 hold different
    // numbers.
    const std::vector<double> a = uniform(std::size_t(s[0]) * s[1], unsigned(s[0] * 1000 + s[1]));
    const std::vector<double> expected = dgesvd_values(a, s[0], s[1]);
    for (const method_name& m : method_names()) {
      aedqds::options opt;
      opt.method = m.method;
      EXPECT_LT(max_rel_diff(dense_singular_values(a, s[0], s[1], opt), expected), 1e-13)
          << s[0] << " x " << s[1] << ", " << m.name;
    }
  }
}

TEST(DenseSingularValues, ScalesExtremeMatricesAndHandlesEmptyOnes) {
  const std::vector<double> a = uniform(30 * 20, 5u);
  const std::vector<double> expected = dgesvd_values(a, 30, 20);
  // Squares of such entries leave the range of a double at either end, so a norm formed without
  // scaling would come out as 0 or infinity. Dividing the values by the same factor makes them
  // comparable with those of the unscaled matrix.
  for (double scale : {1e-305, 1e305}) {
    std::vector<double> b = a;
    for (double& v : b) v *= scale;
    std::vector<double> values = dense_singular_values(b, 30, 20, {});
    for (double& v : values) v /= scale;
    EXPECT_LT(max_rel_diff(values, expected), 1e-13) << scale;
  }
  // With one dimension 0 there are min(rows, cols) = 0 values, and the call must return without an
  // error.
  EXPECT_TRUE(dense_singular_values({}, 0, 7, {}).empty());
  EXPECT_TRUE(dense_singular_values({}, 7, 0, {}).empty());
  EXPECT_EQ(dense_singular_values(std::vector<double>(12, 0.0), 3, 4, {}),
            std::vector<double>(3, 0.0));
}

// The message of the std::invalid_argument that f throws.
template <class F>
std::string invalid_argument_text(F f) {
  // When f throws nothing the text "no error" comes back and the comparison fails with a readable
  // message. Exceptions of another kind are not caught and fail the test themselves.
  try {
    f();
  } catch (const std::invalid_argument& x) {
    return x.what();
  }
  return "no error";
}

// n entries, real or complex, with parts uniform on (-1, 1).
template <class T>
std::vector<T> uniform_of(std::size_t n, unsigned seed) {
  // Twice n numbers are drawn for either type: a complex entry i takes its real part from place i
  // and its imaginary part from place n + i, a real one uses the first half only.
  const std::vector<double> parts = uniform(2 * n, seed);
  std::vector<T> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, double>)
      a[i] = parts[i];
    else
      a[i] = T(parts[i], parts[n + i]);
  }
  return a;
}

// LAPACK's own reduction, for comparison.
template <class T>
void lapack_bidiagonal_form(int m, int n, T* a, double* d, double* e, T* tauq, T* taup) {
  int info = 0;
  T query = 0.0;
  std::vector<T> work;
  // Two rounds: -1 asks for the workspace length, which lands in query, and 0 sizes work by it and
  // does the reduction. The query leaves a untouched, so the second round still sees the input.
  for (int lwork : {-1, 0}) {
    if (lwork == 0) work.resize(std::size_t(std::real(query)));
    T* w = lwork < 0 ? &query : work.data();
    if constexpr (std::is_same_v<T, double>)
      dgebrd(m, n, a, m, d, e, tauq, taup, w, lwork < 0 ? -1 : int(work.size()), info);
    else
      zgebrd(m, n, a, m, d, e, tauq, taup, w, lwork < 0 ? -1 : int(work.size()), info);
  }
  ASSERT_EQ(info, 0);
}

// Panel after panel as dgebrd and zgebrd, on both sides of their crossover
// to unblocked code (128) and for tall and wide matrices: everything equal
// bit for bit.
template <class T>
void expect_lapacks_bidiagonal_form() {
  const int shapes[][2] = {{1, 1}, {5, 3}, {3, 5}, {40, 33}, {129, 130}, {300, 170}, {170, 300},
                           {257, 257}};
  for (const auto& s : shapes) {
    const int m = s[0], n = s[1], k = std::min(m, n);
    std::vector<T> a = uniform_of<T>(std::size_t(m) * n, unsigned(m + 7 * n));
    // Both reductions overwrite their matrix, so b is copied before the first one runs.
    std::vector<T> b = a, tauq(k), taup(k), tauq_b(k), taup_b(k);
    std::vector<double> d(k), e(k), d_b(k), e_b(k);
    // A flag that is present but not set must not change the result.
    std::atomic<bool> go{false};
    EXPECT_TRUE(bidiagonal_form(m, n, a.data(), m, d.data(), e.data(), tauq.data(), taup.data(), &go));
    lapack_bidiagonal_form(m, n, b.data(), d_b.data(), e_b.data(), tauq_b.data(), taup_b.data());
    EXPECT_EQ(d, d_b) << m << " x " << n;
    // A bidiagonal of order k has k - 1 off-diagonal entries, so the last place of e is not
    // compared; for k = 1 nothing is.
    EXPECT_TRUE(std::equal(e.begin(), e.end() - 1, e_b.begin())) << m << " x " << n;
    EXPECT_EQ(tauq, tauq_b) << m << " x " << n;
    EXPECT_EQ(taup, taup_b) << m << " x " << n;
    EXPECT_EQ(a, b) << m << " x " << n;
    const std::atomic<bool> stop{true};  // stops before the first panel
    // Up to order 128 there is no panel to stop before, so the reduction runs through and returns
    // true despite the flag; from 129 on it returns false. What b holds by now does not matter, as
    // only the return value is checked.
    EXPECT_EQ(bidiagonal_form(m, n, b.data(), m, d.data(), e.data(), tauq.data(), taup.data(), &stop),
              k <= 128);
  }
}

TEST(BidiagonalForm, IsLapacksBitForBitAndStopsBetweenPanels) {
  expect_lapacks_bidiagonal_form<double>();
  expect_lapacks_bidiagonal_form<std::complex<double>>();
}

// As dgeqrf and zgeqrf, on both sides of their crossover to unblocked code:
// equal bit for bit.
template <class T>
void expect_lapacks_qr_factor() {
  // All have m >= n, as qr_factor requires. Only 129 and 150 columns lie beyond the crossover and
  // reach the panel loop.
  const int shapes[][2] = {{1, 1}, {7, 3}, {40, 40}, {200, 129}, {400, 150}, {300, 33}};
  for (const auto& s : shapes) {
    const int m = s[0], n = s[1];
    std::vector<T> a = uniform_of<T>(std::size_t(m) * n, unsigned(3 * m + n));
    std::vector<T> b = a, tau(n), tau_b(n), work;
    EXPECT_TRUE(qr_factor(m, n, a.data(), m, tau.data(), nullptr));
    int info = 0;
    T query = 0.0;
    // A length query first, then the factorisation with the workspace it asked for; b still holds
    // the input at the second round.
    for (int lwork : {-1, 0}) {
      if (lwork == 0) work.resize(std::size_t(std::real(query)));
      T* w = lwork < 0 ? &query : work.data();
      const int lw = lwork < 0 ? -1 : int(work.size());
      if constexpr (std::is_same_v<T, double>)
        dgeqrf_(&m, &n, b.data(), &m, tau_b.data(), w, &lw, &info);
      else
        zgeqrf_(&m, &n, b.data(), &m, tau_b.data(), w, &lw, &info);
    }
    ASSERT_EQ(info, 0);
    EXPECT_EQ(a, b) << m << " x " << n;
    EXPECT_EQ(tau, tau_b) << m << " x " << n;
    const std::atomic<bool> stop{true};
    // The flag is read only before a panel, so up to 128 columns the factorisation finishes and
    // returns true.
    EXPECT_EQ(qr_factor(m, n, b.data(), m, tau.data(), &stop), n <= 128) << m << " x " << n;
  }
}

TEST(QrFactor, IsLapacksBitForBitAndStopsBetweenPanels) {
  expect_lapacks_qr_factor<double>();
  expect_lapacks_qr_factor<std::complex<double>>();
}

TEST(DenseSingularValues, RefusesEntriesThatAreNotFinite) {
  std::vector<double> a(12, 1.0);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
    // One bad entry among ones, inside the array rather than at its start; the label is empty, so
    // the message stands without a prefix.
    a[7] = bad;
    EXPECT_EQ(invalid_argument_text([&] { dense_singular_values(a, 3, 4, {}); }),
              "a has NaN or infinite entries");
  }
}

TEST(DenseSingularValues, StacksEqualOneMatrixAtATimeAndLabelTheirFailures) {
  const int m = 23, n = 17, count = 9;
  std::vector<double> a = uniform(std::size_t(m) * n * count, 4u);
  std::vector<double> values(std::size_t(n) * count), one(n);
  // dense_stack takes its input through a writable pointer, so it gets a copy and a stays intact
  // for the single calls and the bad entries below.
  std::vector<double> stack = a;
  EXPECT_TRUE(dense_stack(stack.data(), count, m, n, {}, 4, values.data(),
                          [](std::size_t) { return ""; }));
  for (int i = 0; i < count; ++i) {
    // Matrix i takes up m * n = 391 entries from i * 391 on, and its 17 values start at i * 17.
    std::vector<double> single(a.begin() + i * m * n, a.begin() + (i + 1) * m * n);
    dense_stack(single.data(), 1, m, n, {}, 1, one.data(), [](std::size_t) { return ""; });
    EXPECT_TRUE(std::equal(one.begin(), one.end(), values.begin() + i * n)) << i;
  }
  // Two matrices are bad and three threads run, so either may be met first; the error must still
  // name matrix 5, the lower one.
  a[5 * m * n + 3] = std::numeric_limits<double>::infinity();
  a[7 * m * n] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(invalid_argument_text([&] {
              dense_stack(a.data(), count, m, n, {}, 3, values.data(),
                          [](std::size_t i) { return "matrix " + std::to_string(i) + ": "; });
            }),
            "matrix 5: a has NaN or infinite entries");
}

std::vector<bidiagonal> mixed_matrices() {
  std::vector<bidiagonal> ms;
  // Empty, tiny and large orders are mixed so that jobs differ widely in length and threads finish
  // out of step.
  const std::size_t sizes[] = {0, 1, 2, 5, 300, 17, 900, 1, 64, 1200, 3, 450};
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const std::size_t n = sizes[k];
    // The test for n == 0 matters because n - 1 is unsigned and would wrap to a huge size. Seeds
    // 2k and 2k + 1 keep all the sequences apart.
    ms.push_back({uniform(n, unsigned(2 * k)), uniform(n == 0 ? 0 : n - 1, unsigned(2 * k + 1))});
  }
  return ms;
}

TEST(SolveMany, EqualsSerialCallsOnAnyNumberOfThreads) {
  const std::vector<bidiagonal> input = mixed_matrices();
  for (const method_name& m : method_names()) {
    aedqds::options opt;
    opt.method = m.method;
    // 64 is more than the 12 matrices; run_jobs then uses 12 workers at most.
    for (unsigned threads : {1u, 2u, 5u, 64u}) {
      std::vector<bidiagonal> ms = input;
      solve_many(ms, opt, threads);
      for (std::size_t k = 0; k < ms.size(); ++k) {
        // Compared exactly, not within a tolerance: neither the thread nor a workspace used before
        // by a matrix of another order may change a bit.
        EXPECT_EQ(ms[k].d, aedqds::singular_values(input[k].d, input[k].e, opt).values)
            << m.name << ", " << threads << " threads, matrix " << k;
        EXPECT_EQ(ms[k].e, input[k].e);
      }
    }
  }
  std::vector<bidiagonal> none;
  EXPECT_TRUE(solve_many(none, {}, 4));
  EXPECT_GE(available_cores(), 1u);
}

TEST(SolveMany, ReportsTheFirstFailureInInputOrder) {
  std::vector<bidiagonal> input;
  for (unsigned k = 0; k < 48; ++k) input.push_back({uniform(200, k), uniform(199, k + 100)});
  // Faults are planted out of order in matrices 29, 11 and 40. Six threads can meet them in
  // varying order, hence the five repeats, and each must report matrix 11, whose e is one entry
  // short.
  input[29].e[3] = std::numeric_limits<double>::quiet_NaN();
  input[11].e.pop_back();
  input[40].d[0] = std::numeric_limits<double>::infinity();
  for (int repeat = 0; repeat < 5; ++repeat) {
    std::vector<bidiagonal> ms = input;
    EXPECT_EQ(invalid_argument_text([&] { solve_many(ms, {}, 6); }),
              "pairs[11]: e has 198 entries, expected 199");
  }
}

TEST(RunJobs, ThreadsAreCappedByJobsAndProcessors) {
  EXPECT_EQ(useful_threads(0, 8), 1u);
  EXPECT_EQ(useful_threads(3, 100000), std::min(3u, available_cores()));
  // 2^30 jobs and 100000 wanted threads leave the processors as the smallest of the three limits.
  EXPECT_EQ(useful_threads(1u << 30, 100000), available_cores());
  EXPECT_EQ(useful_threads(10, 1), 1u);
}

// A caller that stops the run after a few polls: no job starts after the
// stop, the running ones see the flag, every thread has ended on return.
TEST(RunJobs, AnInterruptedRunStopsBetweenAndWithinJobs) {
  for (unsigned threads : {1u, 3u}) {
    // The jobs below end only when they see the flag, so a run that failed to set it would hang
    // here instead of passing.
    std::atomic<int> started{0}, running{0}, polls{0};
    const bool done = run_jobs(
        1000, threads,
        [&](std::size_t, unsigned worker, const stop_flag& stop) {
          EXPECT_LT(worker, threads);
          ++started;
          ++running;
          while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          --running;
        },
        [](std::size_t) { return ""; }, [&] { return ++polls == 3; }, 0.01);
    EXPECT_FALSE(done);
    // Once the answer has been yes the caller keeps waiting but does not ask again.
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(running, 0);
    // Each worker is held in its first job until the stop and draws no second one, so 1000 jobs
    // give just one start per thread.
    EXPECT_EQ(started, int(threads));
  }
  // Not interrupted: every job runs once; the first failure in job order.
  std::vector<std::atomic<int>> runs(200);
  EXPECT_EQ(invalid_argument_text([&] {
              run_jobs(
                  200, 4,
                  [&](std::size_t i, unsigned, const stop_flag&) {
                    ++runs[i];
                    // Job 190 may fail too, or never start, depending on timing; 150 must be
                    // reported either way.
                    if (i == 150 || i == 190) throw std::invalid_argument("bad");
                  },
                  [](std::size_t i) { return std::to_string(i) + ": "; }, [] { return false; },
                  0.001);
            }),
            "150: bad");
  // Jobs up to 150 were handed out before or with the failing one, so each has run exactly once.
  // Later ones may have been skipped and are not checked.
  for (std::size_t i = 0; i <= 150; ++i) EXPECT_EQ(runs[i], 1) << i;
}

}  // namespace
