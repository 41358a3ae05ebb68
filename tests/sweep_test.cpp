// Accuracy sweep: every benchmark family at orders up to 20000 and seeded
// random bidiagonals, each own solver and the automatic method against LAPACK's dlasq1. Prints the
// worst relative difference per solver and checks that early deflation takes
// place where the matrix lets it. Long-running: labelled "sweep".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "random_matrices.h"
#include "solver_runs.h"

namespace {

// The worst differences observed stay below 0.09 n eps at every order
// (3.8e-13 at n = 20000, in the zero-shift variant); the bound leaves a
// margin of about three.
double bound(int n) { return 0.25 * n * std::numeric_limits<double>::epsilon(); }

// Runs every solver on the matrices, prints and checks the worst difference
// per solver; deflation is required on the matrices marked so.
void sweep(const std::vector<Matrix>& ms, const std::vector<bool>& must_deflate) {
  double worst[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t c = 0; c < ms.size(); ++c) {
    const Matrix& m = ms[c];
    const SolverRun ref_run = reference(m);
    ASSERT_EQ(ref_run.info, 0) << "dlasq1 on " << m.name;
    const std::vector<double>& ref = ref_run.d;
    for (Solver s : with_automatic) {
      const SolverRun r = run_solver(s, m);
      ASSERT_EQ(r.info, 0) << solver_names[s] << " on " << m.name;
      EXPECT_TRUE(std::is_sorted(r.d.rbegin(), r.d.rend())) << solver_names[s] << " on " << m.name;
      const double diff = worst_rel_diff(r.d, ref);
      EXPECT_LE(diff, bound(int(m.q.size()))) << solver_names[s] << " on " << m.name;
      if (!(diff <= worst[s])) worst[s] = diff;
      if (must_deflate[c]) {
        EXPECT_GT(r.deflated(), 0.0) << solver_names[s] << " deflated nothing early on " << m.name;
      }
      std::printf("%-28s %-14s worst rel. diff %.3e (%.3f n eps), deflated %6.0f\n", m.name.c_str(),
                  solver_names[s], diff,
                  diff / (m.q.size() * std::numeric_limits<double>::epsilon()), r.deflated());
    }
  }
  for (Solver s : with_automatic) std::printf("worst rel. diff %-14s %.3e\n", solver_names[s], worst[s]);
  std::fflush(stdout);
}

class Family : public ::testing::TestWithParam<int> {};

TEST_P(Family, AgreesWithDlasq1UpToOrder20000) {
  const int mtype = GetParam();
  std::vector<Matrix> ms;
  std::vector<bool> must;
  for (int n : {1000, 5000, 20000}) {
    ms.push_back(family(mtype, n));
    must.push_back(n >= 5000);
  }
  sweep(ms, must);
}

INSTANTIATE_TEST_SUITE_P(Sweep, Family, ::testing::Values(2, 3, -3, 4, -6, 6, 7, 8),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param < 0 ? "m" + std::to_string(-p.param)
                                              : std::to_string(p.param);
                         });

TEST(Sweep, SeededRandomMatricesAgree) {
  // Graded and clustered matrices deflate early only now and then; the
  // other two always do, in every solver.
  std::vector<Matrix> ms;
  std::vector<bool> must;
  for (const char* kind : {"graded_floor", "clustered_floor", "ramp_splits", "twos"})
    for (unsigned seed : {11u, 12u}) {
      ms.push_back(random_matrix(kind, 3000, seed));
      must.push_back(std::string(kind) == "ramp_splits" || std::string(kind) == "twos");
    }
  sweep(ms, must);
}

}  // namespace
