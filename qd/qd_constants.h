// The constants of the dqds iteration, each named once with its reason.
#pragma once

#include <limits>

// LAPACK's dlamch("Precision") and dlamch("Safe minimum") for IEEE double
// (a test checks that they agree): known at compile time, no call per step.
inline constexpr double qd_eps = std::numeric_limits<double>::epsilon();
inline constexpr double qd_safmin = std::numeric_limits<double>::min();

// A coupling is negligible below (100 eps)^2 times its neighbours, as in
// dlasq2: the squares of the bidiagonal's entries are what the array holds.
// The shifted step, as dlasq3, takes a last pivot below 100 eps sigma as
// converged.
inline constexpr double qd_tol = 100.0 * qd_eps;
inline constexpr double qd_tol2 = qd_tol * qd_tol;

// dlasq2 reverses the matrix when its last q exceeds 1.5 times its first, so
// that the iteration starts where the small values are likely to gather.
inline constexpr double qd_reverse_ratio = 1.5;
