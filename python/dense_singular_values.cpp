#include "dense_singular_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "lapack.h"

namespace {

void check_finite(std::span<const double> a, std::size_t cols) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::isfinite(a[k])) continue;
    const std::string entry = "a[" + std::to_string(k / cols) + ", " + std::to_string(k % cols) + "]";
    throw std::invalid_argument(entry + (std::isnan(a[k]) ? " is NaN" : " is infinite"));
  }
}

// Column-major copy of the tall one of a and its transpose: m >= n rows.
std::vector<double> tall_column_major(std::span<const double> a, std::size_t rows,
                                      std::size_t cols) {
  if (rows < cols)  // row-major wide a is its transpose in column-major order
    return std::vector<double>(a.begin(), a.end());
  std::vector<double> f(a.size());
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) f[i + j * rows] = a[i * cols + j];
  return f;
}

void check_info(int info, const char* routine) {
  if (info != 0)
    throw std::runtime_error(std::string(routine) + " failed with info " + std::to_string(info));
}

}  // namespace

std::vector<double> dense_singular_values(std::span<const double> a, std::size_t rows,
                                          std::size_t cols, const aedqds::options& opt) {
  if (a.size() != rows * cols)
    throw std::invalid_argument("a has " + std::to_string(a.size()) + " entries, expected " +
                                std::to_string(rows) + " x " + std::to_string(cols));
  check_finite(a, cols);
  const std::size_t big = std::max(rows, cols), small = std::min(rows, cols);
  if (small == 0) return {};
  if (big > std::size_t(INT_MAX))
    throw std::invalid_argument("a has a dimension of " + std::to_string(big) +
                                ", more than LAPACK can index");
  const int m = int(big), n = int(small);
  std::vector<double> f = tall_column_major(a, rows, cols);

  // Scale the largest entry into [smlnum, bignum], as LAPACK's dense SVD
  // drivers do, so that the reduction neither overflows nor underflows.
  const double anrm = dlange("M", m, n, f.data(), m, nullptr);
  const double smlnum = std::sqrt(dlamch("S")) / dlamch("P"), bignum = 1.0 / smlnum;
  const double scaled = anrm > 0.0 && anrm < smlnum ? smlnum : anrm > bignum ? bignum : anrm;
  int info = 0;
  if (scaled != anrm) {
    dlascl("G", 0, 0, anrm, scaled, m, n, f.data(), m, info);
    check_info(info, "dlascl");
  }

  // Upper bidiagonal form: Q^T A P = B, d on B's diagonal, e above it.
  std::vector<double> d(n), e(n), tauq(n), taup(n);
  double query = 0.0;
  dgebrd(m, n, f.data(), m, d.data(), e.data(), tauq.data(), taup.data(), &query, -1, info);
  check_info(info, "dgebrd");
  std::vector<double> work(std::max<std::size_t>(std::size_t(query), 1));
  dgebrd(m, n, f.data(), m, d.data(), e.data(), tauq.data(), taup.data(), work.data(),
         int(work.size()), info);
  check_info(info, "dgebrd");

  std::vector<double> values =
      aedqds::singular_values(d, std::span<const double>(e).first(n - 1), opt).values;
  if (scaled != anrm) {
    dlascl("G", 0, 0, scaled, anrm, n, 1, values.data(), n, info);
    check_info(info, "dlascl");
  }
  return values;
}
