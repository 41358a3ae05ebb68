#include "dense_singular_values.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bidiagonal_form.h"
#include "lapack.h"
#include "parallel_jobs.h"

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

  // Q^H A P = B: d on B's diagonal, e beside it (above for m >= n, below
  // otherwise; a lower bidiagonal has the values of its transpose).
  std::vector<double> e(k);
  std::vector<T> tauq(k), taup(k);
  if (!bidiagonal_form(m, n, a, m, values, e.data(), tauq.data(), taup.data(), &stop)) return;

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
