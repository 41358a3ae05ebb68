// Singular values of a real upper bidiagonal matrix by dqds with aggressive
// early deflation: three solvers, each a front end and its core.
//
//   dlasqd10 -> dlasqd20  "aggdef1, dqds": window values from a bidiagonal SVD
//   dlasqdd1 -> dlasqdd2  "aggdef2, dqds": window values tested with dqds
//   dlasqd1  -> dlasqd2   "aggdef2, dqd":  as aggdef2, plus zero-shift steps
//
// Every solver, and the automatic method, computes each singular value that
// is at least 1e-290 times the largest (and a normal double) to high
// relative accuracy, however small (relative error within 1e-11 in the
// tests, below 1e-14 as measured); smaller values lose precision gradually,
// and below about 1e-307 of the largest they come out as 0.
//
// Every argument is passed by reference; arrays are indexed 1-based in the
// descriptions below. Argument errors go to LAPACK's xerbla ("DLASQ1" from the
// front ends, "DLASQ2" from the cores) and return info < 0; info > 0 is a
// failure of the iteration (1: negative split shift, 2: step limit of a block,
// 3: too many blocks). When memory for the dqds-based window deflation runs
// out, std::bad_alloc reaches the caller. The routines' statistics lines are
// written only when the benchmark's switch (support/solver_lines.h) is on.
// Programs are better served by aedqds/aedqds.hpp and aedqds/aedqds_c.h.
#pragma once

// Front ends. n: order. k: largest deflation window (dlasqd1 only prints it
// and uses floor(sqrt(n))). k0: smallest window, at least 1 (only dlasqd10
// reads it; dlasqd1 sets it). p: passed through (dlasqd1 sets it).
// d(1..n): diagonal in, singular values in decreasing order out.
// e(1..n-1): superdiagonal, only read.
// work: at least 4n doubles, plus the deflation scratch after 4n:
//   dlasqd10: 2w^2 + 6w + 2 with w = max(k + 1, 11); the others 4 per window row,
//   4 max(k + 1, 11) for dlasqdd1, 4 max(floor(sqrt(n)) + 1, 11) for dlasqd1.
//   With k <= 10, 6n doubles suffice for n >= 155. Exactly: nothing for n < 3;
//   no scratch when n <= 2k or n < 12; else w = max(min(k, n - 10) + 1, 11). On return work(2n+1..2n+6) hold
//   trace, sum of values, iterations, divisions / n^2, % failed shifts and
//   the number of values deflated early.
// iwrk: passed through, never touched. info: status. adf_time: processor
// seconds spent in window deflation.
void dlasqd10(const int& n, const int& k, const int& k0, const int& p, double* d,
              const double* e, double* work, int* iwrk, int& info, double& adf_time);
void dlasqdd1(const int& n, const int& k, const int& k0, const int& p, double* d,
              const double* e, double* work, int* iwrk, int& info, double& adf_time);
void dlasqd1(const int& n, int& k, int& k0, int& p, double* d, const double* e, double* work,
             int* iwrk, int& info, double& adf_time);

// Cores: all eigenvalues of the positive semidefinite tridiagonal that the qd
// array z describes. On entry z(2i-1) = q_i (i = 1..n), z(2i) = e_i
// (i = 1..n-1); on return z(1..n) are the eigenvalues in decreasing order and
// z(2n+1..2n+6) the statistics above. rk: largest window; rk0: smallest window
// (dlasqd20 only); rp, sc, iwrk: not read.
void dlasqd20(const int& n, const int& rk, const int& rk0, const int& rp, const double& sc,
              double* z, int* iwrk, int& info, double& adf_time);
void dlasqdd2(const int& n, const int& rk, const int& rk0, const int& rp, const double& sc,
              double* z, int* iwrk, int& info, double& adf_time);
void dlasqd2(const int& n, const int& rk, const int& rk0, const int& rp, const double& sc,
             double* z, int* iwrk, int& info, double& adf_time);

// The automatic method: decides as it runs when to attempt windows, how large,
// and when to take zero-shift steps. work: 4n doubles plus
// 4 max(floor(sqrt(n)) + 1, 11) after them.
void dlasqa1(const int& n, double* d, const double* e, double* work, int& info,
             double& adf_time);
void dlasqa2(const int& n, const int& rk, const int& rk0, const int& rp, const double& sc,
             double* z, int* iwrk, int& info, double& adf_time);
