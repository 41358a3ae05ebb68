// Aggressive early deflation: the two window strategies the cores call.
// z is the core's qd array (row i: q at z(4i-3), e at z(4i-1)); the
// positions after 4n are scratch.
#pragma once

// SVD-based strategy: a window of at most rk trailing rows of the active block
// (last row n0) whose q and e lie below sigma; deflates the window singular
// values whose spike entries are negligible and reduces the rest back to
// bidiagonal form. Needs z of 4n + 2rk^2 + 6rk + 2.
void aggdef1(double* z, const int& n, const int& n0, const double& sigma, const int& rk0,
             const int& rk, int& ndef, int& nele, float& svd_time);

// Reduces an arrow (diagonal d(1..n), first row d(1), e(1..n-1); e(n) = 0) to
// upper bidiagonal form in place, keeping row 1 and column 1.
void arrow2bi(const int& n, double* d, double* e);

// Plane rotations of two consecutive columns (rrotate2, rrotate3) or rows
// (lrotate2) of the arrow being chased: d(1..2), e(1..2) and the bulge v.
void rrotate2(double* d, double* e, double& v);
void rrotate3(double* d, double* e, double& v);
void lrotate2(double* d, double* e, double& v);

// dqds-based strategy: tests the eigenvalues of the bottom rk rows of the
// active block (last row n0) one by one and deflates those that have
// decoupled. stat: calls, values deflated, spike-chasing steps. Needs z of
// 4n + 4rk.
void aggdef3i(double* z, const int& n, const int& n0, const double& sigma, const int& rk0,
              const int& rk, int* stat, float& svd_time);

// dqds on the compact copy z (window size n) of the window w, with the window
// deflation test after each value found.
void dlasq2adi(const int& n, double* z, double* w, const double& sigmag, int* stat,
               double& scale, double& sigmx, const double& qnk, const double& enk, int& info);

// Stationary shifted qd transform in place: q, e (stride inc, n elements)
// become the qd form of T - sigma*I.
void stqdsi(const double& sigma, const int& n, double* q, double* e, const int& inc);
