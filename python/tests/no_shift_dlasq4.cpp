// Preloaded into a Python child process by the tests: a LAPACK dlasq4_ that
// chooses no shift. On a matrix whose singular values agree to five digits
// the steps without shifts converge far too slowly for the step limit, so
// every solver fails and the module's convergence error path runs.
extern "C" void dlasq4_(const int*, const int*, const double*, const int*, const int*,
                        const double*, const double*, const double*, const double*,
                        const double*, const double*, double* tau, int*, double*) {
  *tau = 0.0;
}
