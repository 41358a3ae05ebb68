// The C++ part of the Python module: the dense reduction and the threads
// for many matrices (here also under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dense_singular_values.h"
#include "lapack.h"
#include "method_names.h"
#include "solve_many.h"

namespace {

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
  double u = 0, vt = 0;
  int info = 0;
  // Row-major a is the column-major cols x rows transpose: same values.
  dgesvd("N", "N", cols, rows, a.data(), std::max(cols, 1), s.data(), &u, 1, &vt, 1,
         work.data(), -1, info);
  work.resize(std::size_t(work[0]));
  dgesvd("N", "N", cols, rows, a.data(), std::max(cols, 1), s.data(), &u, 1, &vt, 1,
         work.data(), int(work.size()), info);
  EXPECT_EQ(info, 0);
  return s;
}

double max_rel_diff(const std::vector<double>& x, const std::vector<double>& y) {
  EXPECT_EQ(x.size(), y.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    const double scale = std::max(std::abs(x[i]), std::abs(y[i]));
    if (scale > 0) worst = std::max(worst, std::abs(x[i] - y[i]) / scale);
  }
  return worst;
}

TEST(DenseSingularValues, AgreesWithDgesvdOnEveryShape) {
  const int shapes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {40, 40}, {70, 31}, {31, 70}, {120, 119}};
  for (const auto& s : shapes) {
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
  for (double scale : {1e-305, 1e305}) {
    std::vector<double> b = a;
    for (double& v : b) v *= scale;
    std::vector<double> values = dense_singular_values(b, 30, 20, {});
    for (double& v : values) v /= scale;
    EXPECT_LT(max_rel_diff(values, expected), 1e-13) << scale;
  }
  EXPECT_TRUE(dense_singular_values({}, 0, 7, {}).empty());
  EXPECT_TRUE(dense_singular_values({}, 7, 0, {}).empty());
  EXPECT_EQ(dense_singular_values(std::vector<double>(12, 0.0), 3, 4, {}),
            std::vector<double>(3, 0.0));
}

// The message of the std::invalid_argument that f throws.
template <class F>
std::string invalid_argument_text(F f) {
  try {
    f();
  } catch (const std::invalid_argument& x) {
    return x.what();
  }
  return "no error";
}

TEST(DenseSingularValues, NamesTheFirstEntryThatIsNotFinite) {
  std::vector<double> a(12, 1.0);
  a[7] = std::numeric_limits<double>::quiet_NaN();  // row 1, column 3 of 3 x 4
  a[9] = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(invalid_argument_text([&] { dense_singular_values(a, 3, 4, {}); }), "a[1, 3] is NaN");
  a[7] = 0.0;
  EXPECT_EQ(invalid_argument_text([&] { dense_singular_values(a, 3, 4, {}); }),
            "a[2, 1] is infinite");
  EXPECT_EQ(invalid_argument_text([&] { dense_singular_values(a, 4, 4, {}); }),
            "a has 12 entries, expected 4 x 4");
}

std::vector<bidiagonal> mixed_matrices() {
  std::vector<bidiagonal> ms;
  const std::size_t sizes[] = {0, 1, 2, 5, 300, 17, 900, 1, 64, 1200, 3, 450};
  for (std::size_t k = 0; k < std::size(sizes); ++k) {
    const std::size_t n = sizes[k];
    ms.push_back({uniform(n, unsigned(2 * k)), uniform(n == 0 ? 0 : n - 1, unsigned(2 * k + 1))});
  }
  return ms;
}

TEST(SolveMany, EqualsSerialCallsOnAnyNumberOfThreads) {
  const std::vector<bidiagonal> input = mixed_matrices();
  for (const method_name& m : method_names()) {
    aedqds::options opt;
    opt.method = m.method;
    for (unsigned threads : {1u, 2u, 5u, 64u}) {
      std::vector<bidiagonal> ms = input;
      solve_many(ms, opt, threads);
      for (std::size_t k = 0; k < ms.size(); ++k) {
        EXPECT_EQ(ms[k].d, aedqds::singular_values(input[k].d, input[k].e, opt).values)
            << m.name << ", " << threads << " threads, matrix " << k;
        EXPECT_EQ(ms[k].e, input[k].e);
      }
    }
  }
  std::vector<bidiagonal> none;
  solve_many(none, {}, 4);
  EXPECT_GE(available_cores(), 1u);
}

TEST(SolveMany, ReportsTheFirstFailureInInputOrder) {
  std::vector<bidiagonal> input;
  for (unsigned k = 0; k < 48; ++k) input.push_back({uniform(200, k), uniform(199, k + 100)});
  input[29].e[3] = std::numeric_limits<double>::quiet_NaN();
  input[11].e.pop_back();
  input[40].d[0] = std::numeric_limits<double>::infinity();
  for (int repeat = 0; repeat < 5; ++repeat) {
    std::vector<bidiagonal> ms = input;
    EXPECT_EQ(invalid_argument_text([&] { solve_many(ms, {}, 6); }),
              "pairs[11]: e has 198 entries, expected 199");
  }
}

}  // namespace
