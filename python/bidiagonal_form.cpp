/*
 * Reduces a dense matrix to bidiagonal form a panel of nb rows and columns at a time, so that a
 * stop flag can be read between panels. The overloads at the top let one template body serve real
 * and complex elements. Each pass has labrd reduce a panel and return X and Y, two gemm_minus
 * calls apply these to the trailing block, and gebd2 finishes the remainder unblocked.
 */
#include "bidiagonal_form.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "lapack.h"

namespace {

// The LAPACK and BLAS routines by element type.
void labrd(int m, int n, int nb, double* a, int lda, double* d, double* e, double* tauq,
           double* taup, double* x, int ldx, double* y, int ldy) {
  dlabrd_(&m, &n, &nb, a, &lda, d, e, tauq, taup, x, &ldx, y, &ldy);
}
void labrd(int m, int n, int nb, std::complex<double>* a, int lda, double* d, double* e,
           std::complex<double>* tauq, std::complex<double>* taup, std::complex<double>* x,
           int ldx, std::complex<double>* y, int ldy) {
  zlabrd_(&m, &n, &nb, a, &lda, d, e, tauq, taup, x, &ldx, y, &ldy);
}
void gebd2(int m, int n, double* a, int lda, double* d, double* e, double* tauq, double* taup,
           double* work) {
  // LAPACK sets info here only for an illegal argument, so it is not passed on.
  int info = 0;
  dgebd2_(&m, &n, a, &lda, d, e, tauq, taup, work, &info);
}
void gebd2(int m, int n, std::complex<double>* a, int lda, double* d, double* e,
           std::complex<double>* tauq, std::complex<double>* taup, std::complex<double>* work) {
  int info = 0;
  zgebd2_(&m, &n, a, &lda, d, e, tauq, taup, work, &info);
}
// c -= a op(b), op the (conjugate) transpose or none.
void gemm_minus(bool transpose_b, int m, int n, int k, const double* a, int lda, const double* b,
                int ldb, double* c, int ldc) {
  const double minus = -1.0, one = 1.0;
  // The trailing ones are the lengths of the two character arguments, which Fortran compilers take
  // as extra arguments at the end.
  dgemm_("N", transpose_b ? "T" : "N", &m, &n, &k, &minus, a, &lda, b, &ldb, &one, c, &ldc, 1, 1);
}
void gemm_minus(bool transpose_b, int m, int n, int k, const std::complex<double>* a, int lda,
                const std::complex<double>* b, int ldb, std::complex<double>* c, int ldc) {
  const std::complex<double> minus = -1.0, one = 1.0;
  zgemm_("N", transpose_b ? "C" : "N", &m, &n, &k, &minus, a, &lda, b, &ldb, &one, c, &ldc, 1,
         1);
}

}  // namespace

template <class T>
bool bidiagonal_form(int m, int n, T* a, int lda, double* d, double* e, T* tauq, T* taup,
                     const std::atomic<bool>* stop) {
  const int k = std::min(m, n);
  if (k <= 0) return true;
  const char* name = std::is_same_v<T, double> ? "DGEBRD" : "ZGEBRD";
  // dgebrd's block size and crossover to unblocked code; with the full
  // workspace it keeps the block size.
  const int nb = std::max(1, ilaenv(1, name, " ", m, n, -1, -1));
  // With nx = k the loop below does not run and gebd2 does everything. With k = 200, nb = 32 and
  // nx = 128, panels start at 0, 32 and 64, and gebd2 gets the last 104.
  const int nx = nb > 1 && nb < k ? std::max(nb, ilaenv(3, name, " ", m, n, -1, -1)) : k;
  const int ldx = m, ldy = n;
  // X takes the first m nb entries and Y the n nb after them. gebd2 reuses the buffer as its
  // scratch, which needs max(m, n) entries.
  std::vector<T> work(std::max(std::size_t(m + n) * std::size_t(nb), std::size_t(std::max(m, n))));
  T* x = work.data();
  T* y = work.data() + std::size_t(ldx) * nb;
  auto at = [&](int i, int j) { return a + i + std::size_t(j) * lda; };  // 0-based a(i, j)
  int i = 0;
  for (; i < k - nx; i += nb) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    // Reduce rows and columns i..i+nb-1, keeping X and Y to update the rest:
    // a(i+nb:, i+nb:) -= a(i+nb:, i:i+nb) Y(nb:, :)^H + X(nb:, :) a(i:i+nb, i+nb:).
    labrd(m - i, n - i, nb, at(i, i), lda, d + i, e + i, tauq + i, taup + i, x, ldx, y, ldy);
    gemm_minus(true, m - i - nb, n - i - nb, nb, at(i + nb, i), lda, y + nb, ldy,
               at(i + nb, i + nb), lda);
    gemm_minus(false, m - i - nb, n - i - nb, nb, x + nb, ldx, at(i, i + nb), lda,
               at(i + nb, i + nb), lda);
    // labrd leaves ones at the heads of the stored reflectors, and both updates above read them
    // there. Only now may d and e take those places.
    for (int j = i; j < i + nb; ++j) {
      *at(j, j) = d[j];
      *(m >= n ? at(j, j + 1) : at(j + 1, j)) = e[j];
    }
  }
  gebd2(m - i, n - i, at(i, i), lda, d + i, e + i, tauq + i, taup + i, work.data());
  return true;
}

// The template's body is in this file alone, so both element types that callers link to are
// instantiated here.
template bool bidiagonal_form(int, int, double*, int, double*, double*, double*, double*,
                              const std::atomic<bool>*);
template bool bidiagonal_form(int, int, std::complex<double>*, int, double*, double*,
                              std::complex<double>*, std::complex<double>*,
                              const std::atomic<bool>*);
