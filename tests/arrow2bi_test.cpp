// Arrow chasing: the reduced matrix is bidiagonal with the arrow's singular
// values (checked against a dense SVD), row 1 and column 1 are left alone,
// and the rotations stay finite when both of their defining entries are zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "aggdef.h"
#include "lapack.h"

namespace {

const double kEps = std::numeric_limits<double>::epsilon();

// Singular values (decreasing) of a dense m-by-m matrix, by dgesvd.
std::vector<double> dense_sv(std::vector<double> a, int m) {
  std::vector<double> s(m);
  double dummy = 0.0;
  int info = 0;
  double wq = 0.0;
  dgesvd("N", "N", m, m, a.data(), m, s.data(), &dummy, 1, &dummy, 1, &wq, -1, info);
  std::vector<double> work(std::max(1, int(wq)));
  dgesvd("N", "N", m, m, a.data(), m, s.data(), &dummy, 1, &dummy, 1, work.data(),
         int(work.size()), info);
  EXPECT_EQ(info, 0);
  return s;
}

// Dense form, column-major, of the arrow (diagonal d, first row d(1), e) or of
// the bidiagonal (diagonal d, superdiagonal e), optionally below one extra
// row (x, y) that couples to the first column as a bidiagonal would.
std::vector<double> dense(const std::vector<double>& d, const std::vector<double>& e,
                          bool arrow, bool embed, double x = 0.0, double y = 0.0) {
  const int n = int(d.size());
  const int o = embed ? 1 : 0;
  const int m = n + o;
  std::vector<double> a(size_t(m) * m, 0.0);
  auto at = [&](int r, int c) -> double& { return a[size_t(c) * m + r]; };
  if (embed) {
    at(0, 0) = x;
    at(0, 1) = y;
  }
  for (int j = 0; j < n; ++j) at(o + j, o + j) = d[j];
  for (int j = 0; j + 1 < n; ++j) {
    if (arrow) {
      at(o, o + j + 1) = e[j];
    } else {
      at(o + j, o + j + 1) = e[j];
    }
  }
  return a;
}

struct ArrowCase {
  std::string name;
  std::vector<double> d;  // d(1) corner, then the diagonal
  std::vector<double> e;  // first-row entries, columns 2..n (e(n) = 0 is added)
  bool singular = false;  // a zero value: compared to eps times the norm
};

// Each value to a few ulps of itself; a zero value (singular) to a few ulps
// of the largest, which is all a dense SVD can resolve there.
void expect_close_sv(const std::vector<double>& want, const std::vector<double>& got,
                     double ulps, bool singular, const std::string& what) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t k = 0; k < want.size(); ++k) {
    const double scale = singular ? std::max(want[k], want[0]) : want[k];
    EXPECT_LE(std::fabs(got[k] - want[k]), ulps * kEps * scale)
        << what << ": value " << k + 1 << " want " << want[k] << " got " << got[k];
  }
}

TEST(Arrow2bi, ReducedBidiagonalKeepsSingularValuesAndFirstRowColumn) {
  const std::vector<ArrowCase> cases = {
      {"order 3", {2.0, 1.5, 0.7}, {0.9, 0.4}},
      {"order 5 decreasing", {3.0, 2.5, 1.9, 1.2, 0.8}, {0.6, 0.5, 0.45, 0.3}},
      {"order 8", {1.1, 1.7, 1.6, 1.3, 1.0, 0.9, 0.55, 0.4},
       {0.3, -0.25, 0.2, 0.15, -0.12, 0.1, 0.08}},
      {"negative entries", {-1.2, 2.0, -1.4, 0.9, 0.6}, {-0.7, 0.3, -0.5, 0.2}},
      {"zero first-row entry in column n", {1.0, 2.0, 1.5, 1.1}, {0.8, 0.6, 0.0}},
      {"two zero entries above the last one", {1.0, 2.0, 1.5, 1.1}, {0.0, 0.0, 0.9}},
      {"zeros between nonzero entries", {1.3, 2.2, 1.9, 1.6, 1.2, 0.8, 0.5},
       {0.7, 0.0, 0.0, 0.6, 0.0, 0.4}},
      {"zero diagonal entry", {1.0, 2.0, 0.0, 1.1, 0.6}, {0.5, 0.4, 0.3, 0.2}, true},
      {"corner much smaller", {1e-3, 1.4, 1.2, 0.9, 0.7}, {0.5, 0.45, 0.35, 0.25}},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.d.size());
    ASSERT_EQ(c.e.size() + 1, c.d.size());
    std::vector<double> d = c.d;
    std::vector<double> e = c.e;
    e.push_back(0.0);
    arrow2bi(n, d.data(), e.data());

    EXPECT_EQ(std::memcmp(&d[0], &c.d[0], sizeof(double)), 0) << "d(1) changed";
    EXPECT_EQ(e[n - 1], 0.0) << "e(n) changed";
    bool finite = true;
    for (int j = 0; j < n; ++j) finite = finite && std::isfinite(d[j]) && std::isfinite(e[j]);
    if (!finite) {
      ADD_FAILURE() << "non-finite entries after the reduction";
      continue;  // a dense SVD would reject them
    }

    // Same singular values as the arrow, read as a bidiagonal.
    expect_close_sv(dense_sv(dense(c.d, c.e, true, false), n),
                    dense_sv(dense(d, e, false, false), n), 8.0, c.singular, "arrow");
    // Under a row that couples to column 1 the values still agree: column 1
    // and row 1 were never rotated.
    const double x = 1.7;
    const double y = 0.6;
    expect_close_sv(dense_sv(dense(c.d, c.e, true, true, x, y), n + 1),
                    dense_sv(dense(d, e, false, true, x, y), n + 1), 8.0, c.singular,
                    "embedded");
  }
}

TEST(Arrow2bi, OrdersOneAndTwoAreLeftAlone) {
  for (int n : {1, 2}) {
    std::vector<double> d = {2.0, 1.0};
    std::vector<double> e = {0.5, 0.0};
    const std::vector<double> d0 = d;
    const std::vector<double> e0 = e;
    arrow2bi(n, d.data(), e.data());
    EXPECT_EQ(std::memcmp(d.data(), d0.data(), 2 * sizeof(double)), 0) << "n = " << n;
    EXPECT_EQ(std::memcmp(e.data(), e0.data(), 2 * sizeof(double)), 0) << "n = " << n;
  }
}

// One rotation on d(1..2), e(1..2) and the bulge v.
struct Rot {
  double d1, d2, e1, e2, v;
};

Rot apply(void (*rot)(double*, double*, double&), const Rot& in) {
  double d[2] = {in.d1, in.d2};
  double e[2] = {in.e1, in.e2};
  double v = in.v;
  rot(d, e, v);
  return {d[0], d[1], e[0], e[1], v};
}

TEST(Rotations, AnnihilateTheirTargetAndKeepNorms) {
  const Rot in = {1.3, 0.8, 0.6, 0.45, 0.35};
  const double tol = 4 * kEps;
  {
    // Columns: rows (e1, v), (d1, e2), (0, d2) keep their norms; v is removed.
    const Rot o = apply(rrotate2, in);
    EXPECT_NEAR(o.e1 * o.e1, in.e1 * in.e1 + in.v * in.v, tol);
    EXPECT_NEAR(o.d1 * o.d1 + o.e2 * o.e2, in.d1 * in.d1 + in.e2 * in.e2, tol);
    EXPECT_NEAR(o.v * o.v + o.d2 * o.d2, in.d2 * in.d2, tol);
    EXPECT_GT(o.e1, 0.0);
  }
  {
    // Columns: first row (e1, e2) becomes (r, 0); rows (d1, 0), (0, d2).
    const Rot o = apply(rrotate3, in);
    EXPECT_NEAR(o.e1 * o.e1, in.e1 * in.e1 + in.e2 * in.e2, tol);
    EXPECT_NEAR(o.d1 * o.d1 + o.e2 * o.e2, in.d1 * in.d1, tol);
    EXPECT_NEAR(o.v * o.v + o.d2 * o.d2, in.d2 * in.d2, tol);
    EXPECT_GT(o.e1, 0.0);
  }
  {
    // Rows: columns (d1, v), (e1, d2), (0, e2) keep their norms; v is removed.
    const Rot o = apply(lrotate2, in);
    EXPECT_NEAR(o.d1 * o.d1, in.d1 * in.d1 + in.v * in.v, tol);
    EXPECT_NEAR(o.e1 * o.e1 + o.d2 * o.d2, in.e1 * in.e1 + in.d2 * in.d2, tol);
    EXPECT_NEAR(o.e2 * o.e2 + o.v * o.v, in.e2 * in.e2, tol);
    EXPECT_GT(o.d1, 0.0);
  }
}

TEST(Rotations, ZeroDefiningEntriesAndZeroBulges) {
  struct Case {
    std::string name;
    void (*rot)(double*, double*, double&);
    Rot in;
    Rot want;
  };
  // Both defining entries zero: identity (v comes out 0). A zero bulge
  // against a negative pivot is a rotation by pi (c = -1), not the identity.
  const std::vector<Case> cases = {
      {"rrotate2, e1 = v = 0", rrotate2, {3.0, 2.0, 0.0, 5.0, 0.0}, {3.0, 2.0, 0.0, 5.0, 0.0}},
      {"rrotate3, e1 = e2 = 0", rrotate3, {3.0, 2.0, 0.0, 0.0, 7.0}, {3.0, 2.0, 0.0, 0.0, 0.0}},
      {"lrotate2, d1 = v = 0", lrotate2, {0.0, 2.0, 4.0, 5.0, 0.0}, {0.0, 2.0, 4.0, 5.0, 0.0}},
      {"rrotate2, v = 0, e1 < 0", rrotate2, {3.0, 2.0, -1.0, 5.0, 0.0},
       {-3.0, -2.0, 1.0, -5.0, 0.0}},
      {"rrotate3, e2 = 0, e1 < 0", rrotate3, {3.0, 2.0, -1.0, 0.0, 0.0},
       {-3.0, -2.0, 1.0, 0.0, 0.0}},
      {"lrotate2, v = 0, d1 < 0", lrotate2, {-3.0, 2.0, 4.0, 5.0, 0.0},
       {3.0, -2.0, -4.0, -5.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rot o = apply(c.rot, c.in);
    EXPECT_EQ(o.d1, c.want.d1);
    EXPECT_EQ(o.d2, c.want.d2);
    EXPECT_EQ(o.e1, c.want.e1);
    EXPECT_EQ(o.e2, c.want.e2);
    EXPECT_EQ(o.v, c.want.v);
  }
}

}  // namespace
