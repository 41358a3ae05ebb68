// The test matrix families at small orders and at the benchmark's order.
#include "families.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "matrix_classes.h"
#include "named_matrix.h"

namespace {

constexpr int nmax = 20000;

// q and e of one family, built into zeroed arrays of the driver's length.
struct Built {
  std::vector<double> q = std::vector<double>(nmax, 0.0);
  std::vector<double> e = std::vector<double>(nmax, 0.0);
  int j = -7;  // a value no family leaves
  std::string out;
  Built(const int& mtype, const int& n) {
    testing::internal::CaptureStdout();
    build_matrix(mtype, n, q.data(), e.data(), j);
    out = testing::internal::GetCapturedStdout();
  }
};

void expect_prefix(const std::vector<double>& got, const std::vector<double>& want,
                   const char* what) {
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << what << "(" << i + 1 << ")";
  for (size_t i = want.size(); i < got.size(); ++i)
    ASSERT_EQ(got[i], 0.0) << what << "(" << i + 1 << ") should stay zero";
}

TEST(Families, BenchmarkMatrixAndItsLine) {
  const Built b(-3, nmax);
  for (int i = 1; i <= nmax; ++i) {
    ASSERT_EQ(b.q[i - 1], double(nmax - i + 1)) << i;
    ASSERT_EQ(b.e[i - 1], 1.0) << i;
  }
  EXPECT_EQ(b.j, -7);
  ASSERT_EQ(b.out.rfind("q(1)= ", 0), 0u) << b.out;
  EXPECT_EQ(std::stod(b.out.substr(6)), 20000.0);
  EXPECT_EQ(b.out.back(), '\n');
  EXPECT_EQ(b.out.find('\n'), b.out.size() - 1) << "one line only";
}

TEST(Families, SmallOrders) {
  struct Case {
    int mtype, n;
    std::vector<double> q, e;
  };
  const Case cases[] = {
      {2, 4, {1, 1, 1, 1}, {2, 2, 2, 2}},
      {3, 4, {4, 3, 2, 1}, {4 / 5.0, 3 / 5.0, 2 / 5.0, 1 / 5.0}},
      {-3, 3, {3, 2, 1}, {1, 1, 1}},
      // e(n) is not assigned; q(n) = 0
      {4, 5, {1, 2, 3, 1, 0}, {0.2, 0.4, 0.6, 0.2}},
      {4, 4, {1, 2, 1, 0}, {0.2, 0.4, 0.2}},
      // odd positions overwritten, integer divisions throughout
      {-6, 5, {1, 4, 2, 3, 3}, {0, 0, 0, 0, 0}},
      {-6, 12, {1, 11, 2, 10, 3, 9, 4, 8, 5, 7, 6, 6}, {2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
      // q(n) of odd n and e(n) stay zero
      {6, 5, {5, 1, 4, 2}, {0, 0, 0, 0}},
      {6, 12, {12, 1, 11, 2, 10, 3, 9, 4, 8, 5, 7, 6}, {2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
      // no family: nothing assigned
      {0, 5, {}, {}},
      {5, 5, {}, {}},
      {-2, 5, {}, {}},
      // family 7 with fewer than eleven rows assigns nothing
      {7, 10, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mtype " + std::to_string(c.mtype) + ", n " + std::to_string(c.n));
    const Built b(c.mtype, c.n);
    expect_prefix(b.q, c.q, "q");
    expect_prefix(b.e, c.e, "e");
  }
}

TEST(Families, OnlyThreeLeavesALine) {
  for (int mtype : {2, 3, 4, -6, 6, 7, 8, 0}) EXPECT_EQ(Built(mtype, 30).out, "") << mtype;
}

TEST(Families, NoFamilyKeepsEarlierContents) {
  std::vector<double> q(10, 3.5), e(10, -1.25);
  int j = 4;
  build_matrix(1, 10, q.data(), e.data(), j);
  EXPECT_EQ(q, std::vector<double>(10, 3.5));
  EXPECT_EQ(e, std::vector<double>(10, -1.25));
  EXPECT_EQ(j, 4);
}

TEST(Families, OnlySevenAndEightMoveTheCounter) {
  for (int mtype : {2, 3, -3, 4, -6, 6, 0}) EXPECT_EQ(Built(mtype, 50).j, -7) << mtype;
  EXPECT_EQ(Built(7, 10).j, 0);
  EXPECT_EQ(Built(7, 23).j, 2);
  EXPECT_EQ(Built(7, nmax).j, nmax / 11);
  EXPECT_EQ(Built(8, 1).j, 0);
  EXPECT_EQ(Built(8, nmax).j, 0);
}

TEST(Families, SevenBlocksOfEleven) {
  const std::vector<double> block = {1, 11, 21, 31, 41, 51, 41, 31, 21, 11, 1};
  const double link = 9.999999747378752e-05;  // 1e-4 in single precision
  const Built b(7, nmax);
  const int nb = nmax / 11;
  for (int s = 0; s < 11 * nb; s += 11) {
    for (int i = 0; i < 11; ++i) {
      ASSERT_EQ(b.q[s + i], block[i]) << s + i + 1;
      ASSERT_EQ(b.e[s + i], i < 10 ? 1.0 : link) << s + i + 1;
    }
  }
  // the last two rows are not covered by any block
  EXPECT_EQ(11 * nb, nmax - 2);
  for (int i = nmax - 2; i < nmax; ++i) {
    EXPECT_EQ(b.q[i], 0.0);
    EXPECT_EQ(b.e[i], 0.0);
  }
}

TEST(Families, EightGradedWithoutOverflow) {
  const double bottom = 9.999999682655225e-21;  // 1e-20 in single precision
  const double ratio = 1.0099999904632568;     // 1.01 in single precision
  const Built b(8, nmax);
  EXPECT_EQ(b.q[nmax - 1], bottom);
  EXPECT_EQ(b.e[nmax - 1], 0.0);
  for (int i = 1; i < nmax; ++i) {
    ASSERT_EQ(b.q[i - 1], b.q[i] * ratio) << i;
    ASSERT_EQ(b.e[i - 1], b.q[i - 1]) << i;
  }
  // q(1) = 1e-20 * 1.01^19999, about 2.6e66, up to the rounding of 19999 products
  const double expect = bottom * std::exp(19999 * std::log(ratio));
  EXPECT_TRUE(std::isfinite(b.q[0]));
  EXPECT_NEAR(b.q[0] / expect, 1.0, 1e-10);
  EXPECT_NEAR(b.q[0], 2.6e66, 0.05e66);
}

// The names the benchmark programs take: a family number or a class, nothing else.
TEST(Families, ByName) {
  const int n = 300;
  std::vector<double> d(n), e(n), q(n, 0.0), f(n, 0.0);
  int j = 1;
  fill_family(7, n, q.data(), f.data(), j);
  ASSERT_TRUE(fill_named_matrix("7", n, d.data(), e.data()));
  EXPECT_EQ(d, q);
  EXPECT_EQ(e, f);
  ASSERT_TRUE(fill_matrix_class("ramp", n, default_class_seed, q.data(), f.data()));
  ASSERT_TRUE(fill_named_matrix("ramp", n, d.data(), e.data()));
  EXPECT_EQ(d, q);
  EXPECT_EQ(e, f);
  for (const char* bad : {"", "5", "7x", "-", "ramps"})
    EXPECT_FALSE(fill_named_matrix(bad, n, d.data(), e.data())) << bad;
}

}  // namespace
