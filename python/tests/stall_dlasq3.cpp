// Preloaded into a Python child process by the tests: a LAPACK dlasq3_ that
// returns without taking a step, so that every solver runs into its step
// limit and the module's convergence error path runs.
#include "lapack.h"

extern "C" void dlasq3_(const int*, int*, double*, int*, double*, double*, double*, double*,
                        int*, int*, int*, const logical*, int*, double*, double*, double*,
                        double*, double*, double*, double*) {}
