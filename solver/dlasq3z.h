// Zero-shift step of the "aggdef2, dqd" core: the bottom deflation checks of a
// shifted step, then one dqd transform with zero shift.
#pragma once

#include <cstdint>

#include "lapack.h"

void dlasq3z(const int& i0, int& n0, double* z, int& pp, double& dmin, double& sigma,
             double& desig, double& qmax, std::int64_t& nfailiter, std::int64_t& ndiv,
             const logical& ieee, int& ttype, double& dmin1, double& dmin2, double& dn,
             double& dn1, double& dn2, double& g, double& tau);
