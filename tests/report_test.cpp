// The comparison with the reference and the summary table of the report.
#include "report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Checks exact results of max_rel_diff and summary_table. The first compares reference values with
// a solver's and returns through its arguments the largest relative difference, its 1-based
// position and the sum of the differences. The second prints to stdout, where the helper table
// catches the text for a character-by-character comparison.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MaxRelDiff, LargestRelativeToTheSolverValueAndTheSum) {
  const double q1[] = {4.0, 3.0, 2.0, 1.0};
  const double q2[] = {4.0, 3.3, 2.0, 0.8};  // differences 0, 0.3/3.3, 0, 0.25
  double mxe = -1, nrm2 = -1;
  int j = 1;
  max_rel_diff(4, q1, q2, mxe, j, nrm2);
  EXPECT_EQ(j, 4);
  EXPECT_EQ(mxe, std::fabs((1.0 - 0.8) / 0.8));
  // The sum is built in the order of the positions, because the comparison is exact and another
  // order could round differently.
  EXPECT_EQ(nrm2, ((0.0 + std::fabs((3.0 - 3.3) / 3.3)) + 0.0) + std::fabs((1.0 - 0.8) / 0.8));
}

TEST(MaxRelDiff, FirstOfEqualMaxima) {
  const double q1[] = {1.0, 3.0, 2.0, 3.0};
  const double q2[] = {1.0, 1.5, 1.0, 1.5};  // 1 at positions 2, 3 and 4
  double mxe, nrm2;
  int j = 1;
  max_rel_diff(4, q1, q2, mxe, j, nrm2);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(mxe, 1.0);
  EXPECT_EQ(nrm2, 3.0);
}

TEST(MaxRelDiff, NaNNeverWinsButEntersTheSum) {
  const double q1[] = {0.0, 2.0, 1.0};
  const double q2[] = {0.0, 1.0, 1.0};  // 0/0, then 1, then 0
  double mxe, nrm2;
  int j = 3;
  max_rel_diff(3, q1, q2, mxe, j, nrm2);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(mxe, 1.0);
  EXPECT_TRUE(std::isnan(nrm2));
}

TEST(MaxRelDiff, ZeroSolverValueIsInfinite) {
  const double q1[] = {2.0, 1.0};
  const double q2[] = {1.0, 0.0};
  double mxe, nrm2;
  int j = 1;
  max_rel_diff(2, q1, q2, mxe, j, nrm2);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(mxe, inf);
}

TEST(MaxRelDiff, NoDifferenceKeepsThePosition) {
  const double q1[] = {3.0, 2.0, 0.0};
  const double q2[] = {3.0, 2.0, 0.0};
  double mxe = 5, nrm2;
  int j = 2;
  max_rel_diff(3, q1, q2, mxe, j, nrm2);
  // The largest difference restarts from zero, so the 5 is lost, but j is written only for a
  // strictly larger one. A caller must therefore set j beforehand.
  EXPECT_EQ(j, 2);
  EXPECT_EQ(mxe, 0.0);
}

std::string table(const double* times, const int* its, const int* defs, const double* errs,
                  const double* perts) {
  testing::internal::CaptureStdout();
  summary_table(times, its, defs, errs, perts);
  return testing::internal::GetCapturedStdout();
}

TEST(SummaryTable, ExactLines) {
  const double times[] = {2.3456, 0.5, 12.0, 1234567.0};
  const int its[] = {5, 12345, 0, -7};
  const int defs[] = {0, 999, 1000};
  const double errs[] = {0.0, -1.23456e-13, 2.5e-150};
  const double perts[] = {95.1234, 100.0, nan};
  // 1234567.000 needs eleven characters and its field has ten, hence the asterisks. Integers get
  // at least three digits (-7 gives -007), errors lose their sign, and a three-digit exponent
  // drops the E: 2.5e-150 becomes 0.250-149.
  EXPECT_EQ(table(times, its, defs, errs, perts),
            "\n"
            "========== stats -3 ==========\n"
            "time\n"
            "     2.346     0.500    12.000**********\n"
            "Iterations\n"
            "       005     12345       000      -007\n"
            "Deflated by aggdef\n"
            "       000       999      1000\n"
            "Errorss\n"
            " 0.000E+00    0.123E-12    0.250-149\n"
            "Percentage\n"
            "    95.123   100.000       NaN\n");
}

}  // namespace
