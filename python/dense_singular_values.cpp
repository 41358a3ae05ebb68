#include "dense_singular_values.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bidiagonal_form.h"
#include "lapack.h"
#include "parallel_jobs.h"
#include "qr_factor.h"

namespace {

void check_info(int info, const char* routine) {
  if (info != 0)
    throw std::runtime_error(std::string(routine) + " failed with info " + std::to_string(info));
}

// The LAPACK routines by element type.
double max_abs(int m, int n, const double* a) { return dlange("M", m, n, a, m, nullptr); }
double max_abs(int m, int n, const std::complex<double>* a) {
  return zlange("M", m, n, a, m, nullptr);
}
void rescale(double from, double to, int m, int n, double* a, int& info) {
  dlascl("G", 0, 0, from, to, m, n, a, m, info);
}
void rescale(double from, double to, int m, int n, std::complex<double>* a, int& info) {
  zlascl("G", 0, 0, from, to, m, n, a, m, info);
}
// The order from which LAPACK's dense drivers (dgesdd, zgesdd, without
// vectors) factor a matrix of k columns QR first.
template <class T>
int qr_threshold(int k) {
  return std::is_same_v<T, double> ? int(k * 11.0 / 6.0) : int(k * 17.0 / 9.0);
}

template <class T>
void values_of(T* a, int m, int n, const aedqds::options& opt, double* values,
               const stop_flag& stop) {
  const int k = std::min(m, n);
  if (k <= 0) return;
  // Scale the largest entry into [smlnum, bignum], as LAPACK's dense SVD
  // drivers do, so that the reduction neither overflows nor underflows. The
  // norm is NaN or infinite exactly when an entry is, which LAPACK's
  // scaling must not see.
  const double anrm = max_abs(m, n, a);
  if (!std::isfinite(anrm)) throw std::invalid_argument("a has NaN or infinite entries");
  const double smlnum = std::sqrt(dlamch("S")) / dlamch("P"), bignum = 1.0 / smlnum;
  const double scaled = anrm > 0.0 && anrm < smlnum ? smlnum : anrm > bignum ? bignum : anrm;
  int info = 0;
  if (scaled != anrm) {
    rescale(anrm, scaled, m, n, a, info);
    check_info(info, "dlascl");
  }

  // A matrix much taller than wide is factored A = QR first, as LAPACK's
  // dense drivers do, and R (upper triangular, k x k) is reduced in its
  // place: half the work of reducing A. A wide one is transposed first.
  T* b = a;
  int rows = m, cols = n, ld = m;
  std::vector<T> transposed;
  if (std::max(m, n) >= qr_threshold<T>(k)) {
    if (m < n) {
      transposed.resize(std::size_t(m) * std::size_t(n));
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) transposed[j + std::size_t(i) * n] = a[i + std::size_t(j) * m];
      b = transposed.data();
      std::swap(rows, cols);
      ld = rows;
    }
    std::vector<T> tau(k);
    if (!qr_factor(rows, cols, b, ld, tau.data(), &stop)) return;
    for (int j = 0; j < k; ++j)
      for (int i = j + 1; i < k; ++i) b[i + std::size_t(j) * ld] = 0.0;
    rows = cols = k;
  }

  // Q^H B P = bidiagonal: d on its diagonal, e beside it (above for rows >=
  // cols, below otherwise; a lower bidiagonal has the values of its
  // transpose).
  std::vector<double> e(k);
  std::vector<T> tauq(k), taup(k);
  if (!bidiagonal_form(rows, cols, b, ld, values, e.data(), tauq.data(), taup.data(), &stop))
    return;

  aedqds::workspace w;
  aedqds::singular_values(std::span<double>(values, std::size_t(k)),
                          std::span<const double>(e).first(std::size_t(k - 1)), w,
                          stoppable(opt, stop));
  if (scaled != anrm) {
    dlascl("G", 0, 0, scaled, anrm, k, 1, values, k, info);
    check_info(info, "dlascl");
  }
}

}  // namespace

template <class T>
bool dense_stack(T* a, std::size_t count, int m, int n, const aedqds::options& opt,
                 unsigned threads, double* values,
                 const std::function<std::string(std::size_t)>& label,
                 const std::function<bool()>& interrupted) {
  const std::size_t size = std::size_t(m) * std::size_t(n), k = std::size_t(std::min(m, n));
  return run_jobs(
      count, threads,
      [&](std::size_t i, unsigned, const stop_flag& stop) {
        values_of(a + i * size, m, n, opt, values + i * k, stop);
      },
      label, interrupted);
}

template bool dense_stack(double*, std::size_t, int, int, const aedqds::options&, unsigned,
                          double*, const std::function<std::string(std::size_t)>&,
                          const std::function<bool()>&);
template bool dense_stack(std::complex<double>*, std::size_t, int, int, const aedqds::options&,
                          unsigned, double*, const std::function<std::string(std::size_t)>&,
                          const std::function<bool()>&);
