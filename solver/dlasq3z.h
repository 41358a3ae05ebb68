// Zero-shift step of the "aggdef2, dqd" core: the bottom deflation checks of a
// shifted step, then one dqd transform with zero shift.
#pragma once

#include <cstdint>

#include "lapack.h"

void dlasq3z(const int& i0, int& n0, double* z, int& pp, double& dmin, double& sigma,
             double& desig, double& qmax, std::int64_t& nfailiter, std::int64_t& ndiv,
             const logical& ieee, int& ttype, double& dmin1, double& dmin2, double& dn,
             double& dn1, double& dn2, double& g, double& tau);

// The two halves of the zero-shift step around its transform, for callers
// that transform on their own.
//
// The bottom deflation checks of rows i0..n0 in parity pp (2 after a flip),
// with tol2 = (100 eps)^2. Each check reads and changes only rows
// max(i0, n0-2)..n0; a check that would touch a row above `top` is not made,
// and the routine returns false with n0 as far as it got. Returns true when
// the block no longer shrinks or is empty (n0 < i0).
bool dlasq3z_deflate(const int& i0, int& n0, double* z, const int& pp, const double& sigma,
                     const double& tol2, const int& top);

// After the transform of rows i0..n0: counts its divisions and folds its zero
// shift into sigma + desig.
void dlasq3z_close(const int& i0, const int& n0, std::int64_t& ndiv, double& sigma,
                   double& desig, double& tau);
