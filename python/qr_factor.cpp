/*
 * Runs the blocked QR loop of LAPACK here, on top of its panel routines, so that a stop flag can
 * be read between panels. Overloads pick the real or complex routine, which lets one template
 * serve both element types. Each panel is factored and its block reflector applied to the columns
 * on its right; what remains after the last panel goes to the unblocked routine in one call.
 */
#include "qr_factor.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "lapack.h"

namespace {

// The LAPACK routines by element type.
void geqr2(int m, int n, double* a, int lda, double* tau, double* work) {
  int info = 0;
  dgeqr2_(&m, &n, a, &lda, tau, work, &info);
}
void geqr2(int m, int n, std::complex<double>* a, int lda, std::complex<double>* tau,
           std::complex<double>* work) {
  int info = 0;
  zgeqr2_(&m, &n, a, &lda, tau, work, &info);
}
void larft(int n, int k, const double* v, int ldv, const double* tau, double* t, int ldt) {
  // Forward order, reflectors stored by columns. The trailing ones are the hidden lengths Fortran
  // takes for character arguments.
  dlarft_("F", "C", &n, &k, v, &ldv, tau, t, &ldt, 1, 1);
}
void larft(int n, int k, const std::complex<double>* v, int ldv, const std::complex<double>* tau,
           std::complex<double>* t, int ldt) {
  zlarft_("F", "C", &n, &k, v, &ldv, tau, t, &ldt, 1, 1);
}
// c = H^H c for the block reflector H = I - V T V^H.
void larfb(int m, int n, int k, const double* v, int ldv, const double* t, int ldt, double* c,
           int ldc, double* work, int ldwork) {
  dlarfb_("L", "T", "F", "C", &m, &n, &k, v, &ldv, t, &ldt, c, &ldc, work, &ldwork, 1, 1, 1, 1);
}
void larfb(int m, int n, int k, const std::complex<double>* v, int ldv,
           const std::complex<double>* t, int ldt, std::complex<double>* c, int ldc,
           std::complex<double>* work, int ldwork) {
  zlarfb_("L", "C", "F", "C", &m, &n, &k, v, &ldv, t, &ldt, c, &ldc, work, &ldwork, 1, 1, 1, 1);
}

}  // namespace

template <class T>
bool qr_factor(int m, int n, T* a, int lda, T* tau, const std::atomic<bool>* stop) {
  const int k = std::min(m, n);
  if (k <= 0) return true;
  const char* name = std::is_same_v<T, double> ? "DGEQRF" : "ZGEQRF";
  // dgeqrf's block size and crossover; with the full workspace it keeps the
  // block size.
  const int nb = ilaenv(1, name, " ", m, n, -1, -1);
  const int nx = nb > 1 && nb < k ? std::max(0, ilaenv(3, name, " ", m, n, -1, -1)) : 0;
  const bool blocked = nb >= 2 && nb < k && nx < k;
  const int ldwork = n;
  std::vector<T> work(std::size_t(ldwork) * std::size_t(std::max(nb, 1)));
  auto at = [&](int i, int j) { return a + i + std::size_t(j) * lda; };  // 0-based a(i, j)
  int i = 0;
  if (blocked) {
    // With k = 129, nb = 32 and nx = 128 only i = 0 passes: one panel of 32, then 97 columns for
    // the unblocked call below.
    for (; i < k - nx; i += nb) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
      // Factor columns i..i+ib-1, then apply their block reflector to the rest.
      const int ib = std::min(k - i, nb);
      geqr2(m - i, ib, at(i, i), lda, tau + i, work.data());
      if (i + ib < n) {
        larft(m - i, ib, at(i, i), lda, tau + i, work.data(), ldwork);
        // T fills the first ib rows of work and the scratch starts right below it. Both share the
        // leading dimension n, which suffices because ib + (n - i - ib) = n - i rows are used.
        larfb(m - i, n - i - ib, ib, at(i, i), lda, work.data(), ldwork, at(i, i + ib), lda,
              work.data() + ib, ldwork);
      }
    }
  }
  // The flag is not read here, so a matrix too small for panels is factored fully even when stop
  // is set.
  if (i < k) geqr2(m - i, n - i, at(i, i), lda, tau + i, work.data());
  return true;
}

template bool qr_factor(int, int, double*, int, double*, const std::atomic<bool>*);
template bool qr_factor(int, int, std::complex<double>*, int, std::complex<double>*,
                        const std::atomic<bool>*);
