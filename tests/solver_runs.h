// What the solver tests share: the three solvers behind one call, LAPACK's
// dlasq1 as the reference, the benchmark families and the comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "aedqds.h"
#include "families.h"
#include "lapack.h"

enum Solver { aggdef1_dqds, aggdef2_dqds, aggdef2_dqd, automatic };
inline const char* const solver_names[] = {"aggdef1, dqds", "aggdef2, dqds", "aggdef2, dqd",
                                           "automatic"};
// The three window-deflation solvers; with_automatic adds the automatic method,
// which prints nothing and takes no window bound.
inline constexpr Solver solvers[] = {aggdef1_dqds, aggdef2_dqds, aggdef2_dqd};
inline constexpr Solver with_automatic[] = {aggdef1_dqds, aggdef2_dqds, aggdef2_dqd, automatic};

struct Matrix {
  std::string name;
  std::vector<double> q, e;  // e has n entries; e(n) plays no part
};

struct SolverRun {
  std::vector<double> d, work;
  int info = -99, k = 0, k0 = 0, p = 0;
  double adf_time = -1.0;
  std::string out;  // what the solver printed
  double deflated() const { return work[2 * (d.size()) + 5]; }  // work(2n+6)
};

// The work array the solvers need with window bound k: 4n, then the largest
// deflation scratch of the three.
inline std::size_t work_size(int n, int k) {
  const std::size_t w1 = std::max(k + 1, 11);
  const std::size_t w2 = std::max(int(std::sqrt(double(n))) + 1, 11);
  return 4 * std::size_t(std::max(n, 1)) + std::max(2 * w1 * w1 + 6 * w1 + 2, 4 * w2);
}

// Runs one solver as the benchmark does, with window bound k and smallest
// window 2, on a work array of work_size(n, k) filled with `fill`, keeping
// what it prints. Checks that iwrk stays untouched.
inline SolverRun run_solver(Solver s, const Matrix& m, int k = 10, double fill = 0.0) {
  const int n = int(m.q.size());
  SolverRun r;
  r.d = m.q;
  r.work.assign(work_size(n, k), fill);
  r.k = k;
  r.k0 = 2;
  r.p = int(std::sqrt(double(n)));
  std::vector<int> iwrk(8);
  std::vector<double> e = m.e;
  e.resize(std::max(n, 1));
  ::testing::internal::CaptureStdout();
  if (s == aggdef1_dqds)
    dlasqd10(n, r.k, r.k0, r.p, r.d.data(), e.data(), r.work.data(), iwrk.data(), r.info,
             r.adf_time);
  else if (s == automatic)
    dlasqa1(n, r.d.data(), e.data(), r.work.data(), r.info, r.adf_time);
  else if (s == aggdef2_dqds)
    dlasqdd1(n, r.k, r.k0, r.p, r.d.data(), e.data(), r.work.data(), iwrk.data(), r.info,
             r.adf_time);
  else
    dlasqd1(n, r.k, r.k0, r.p, r.d.data(), e.data(), r.work.data(), iwrk.data(), r.info,
            r.adf_time);
  r.out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(iwrk, std::vector<int>(8)) << "iwrk is not to be touched";
  return r;
}

// LAPACK's dlasq1 on the same matrix.
inline SolverRun reference(const Matrix& m) {
  const int n = int(m.q.size());
  SolverRun r;
  r.d = m.q;
  std::vector<double> e = m.e;
  e.resize(std::max(n, 1));
  r.work.assign(4 * std::size_t(std::max(n, 1)), 0.0);
  dlasq1(n, r.d.data(), e.data(), r.work.data(), r.info);
  return r;
}

// Family mtype of the benchmark at order n.
inline Matrix family(int mtype, int n) {
  Matrix m{"family " + std::to_string(mtype) + " n=" + std::to_string(n), std::vector<double>(n),
           std::vector<double>(n)};
  int j = 1;
  ::testing::internal::CaptureStdout();  // family -3 prints its first entry
  build_matrix(mtype, n, m.q.data(), m.e.data(), j);
  ::testing::internal::GetCapturedStdout();
  return m;
}

// Largest |d(i) - ref(i)| / (|ref(i)| + share * ref(1)); equal values count
// as no difference (a zero reference value included), a NaN as the largest.
inline double worst_rel_diff(const std::vector<double>& d, const std::vector<double>& ref,
                             double share = 0.0) {
  const double floor = ref.empty() ? 0.0 : share * ref[0];
  double mx = 0.0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    if (d[i] == ref[i]) continue;
    const double err = std::fabs(d[i] - ref[i]) / (std::fabs(ref[i]) + floor);
    if (!(err <= mx)) mx = err;
  }
  return mx;
}

// Singular values by the zero-shift QR of LAPACK's dbdsqr (one row of U
// asked for selects it): relatively accurate, with an iteration limit of its
// own, so it returns where dlasq1 may not. Entries should lie well above the
// underflow threshold, which dbdsqr does not scale away.
inline SolverRun zero_shift_reference(const Matrix& m) {
  const int n = int(m.q.size());
  SolverRun r;
  r.d = m.q;
  std::vector<double> e = m.e, u(std::max(n, 1));
  e.resize(std::max(n, 1));
  r.work.assign(4 * std::size_t(std::max(n, 1)), 0.0);
  double vt = 0.0, c = 0.0;
  dbdsqr("U", n, 0, 1, 0, r.d.data(), e.data(), &vt, 1, u.data(), 1, &c, 1, r.work.data(),
         r.info);
  return r;
}
