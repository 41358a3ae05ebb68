// The benchmark run: the test matrix, LAPACK's dlasq1 as the reference, the
// three own solvers compared with it, and the summary table.
#pragma once

// The whole run in its fixed configuration (order 20000, family -3), written
// to standard output.
void run_report();

// Largest relative difference |(q1(i) - q2(i)) / q2(i)| over i = 1..n, the
// first position j holding it, and the sum of all of them. The test is
// strict, so a NaN difference never counts as the largest (it does enter the
// sum), and j is left as it is when no difference exceeds 0.
void max_rel_diff(const int& n, const double* q1, const double* q2, double& mxe, int& j,
                  double& nrm2);

// The summary table of one test case: an empty line and eleven lines, the
// values in fixed formats. times, its: reference then the three own solvers;
// defs, errs (printed as magnitudes), perts: the three own solvers.
void summary_table(const double* times, const int* its, const int* defs, const double* errs,
                   const double* perts);
