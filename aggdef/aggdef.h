// Aggressive early deflation: the two window strategies the cores call.
// z is the core's qd array (row i: q at z(4i-3), e at z(4i-1)); the
// positions after 4n are scratch.
#pragma once

// What a window deflation call did: windows examined (0 or 1), values
// deflated, spike-chasing steps, processor seconds in the window's SVD.
struct window_counts {
  int calls = 0;
  int values = 0;
  int rotations = 0;
  double svd_time = 0.0;
};

// The signature of the two strategies: a window of the bottom `rows` rows of
// the active block (last row n0, accumulated shift sigma) of the array z of
// order n, none when fewer than min_rows qualify.
using window_strategy = window_counts (*)(double* z, int n, int n0, double sigma, int min_rows,
                                          int rows);

// SVD-based strategy: a window of at most `rows` trailing rows whose q and e
// lie below sigma; deflates the window singular values whose spike entries
// are negligible and reduces the rest back to bidiagonal form. Needs z of
// 4n + 2 rows^2 + 6 rows + 2.
window_counts aggdef1(double* z, int n, int n0, double sigma, int min_rows, int rows);

// Reduces an arrow (diagonal d(1..n), first row d(1), e(1..n-1); e(n) = 0) to
// upper bidiagonal form in place, keeping row 1 and column 1.
void arrow2bi(const int& n, double* d, double* e);

// Plane rotations of two consecutive columns (rrotate2, rrotate3) or rows
// (lrotate2) of the arrow being chased: d(1..2), e(1..2) and the bulge v.
void rrotate2(double* d, double* e, double& v);
void rrotate3(double* d, double* e, double& v);
void lrotate2(double* d, double* e, double& v);

// dqds-based strategy: tests the eigenvalues of the bottom `rows` rows one by
// one and deflates those that have decoupled. Needs z of 4n + 4 rows.
window_counts aggdef3i(double* z, int n, int n0, double sigma, int min_rows, int rows);
// aggdef3i with its scratch of 4 rows doubles at work instead of z + 4n, for
// callers that deflate windows of several blocks of z at once.
window_counts aggdef3i_scratch(double* z, double* work, int n0, double sigma, int min_rows, int rows);

// dqds on the compact copy z (window size n) of the window w, with the window
// deflation test after each value found, counted in c; qnk and enk are the
// q and e of the row above the window.
void dlasq2adi(const int& n, double* z, double* w, const double& sigmag, window_counts& c,
               const double& qnk, const double& enk, int& info);

// Stationary shifted qd transform in place: q, e (stride inc, n elements)
// become the qd form of T - sigma*I.
void stqdsi(const double& sigma, const int& n, double* q, double* e, const int& inc);
