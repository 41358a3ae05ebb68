/*
 * Fills a test matrix by class name. The name is checked against the table before anything is
 * written, which lets the last branches take the names that remain without testing for them. The
 * random classes draw all entries from one generator, so the order of the draws is part of what
 * defines a matrix.
 */
#include "matrix_classes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

bool is_matrix_class(std::string_view name) {
  return std::any_of(std::begin(matrix_classes), std::end(matrix_classes),
                     [&](const matrix_class& c) { return c.name == name; });
}

namespace {

// Uniform on (0, 1): zero is drawn again.
double open_unit(std::mt19937_64& gen) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double x;
  do x = u(gen);
  while (x == 0.0);
  return x;
}

// Log-uniform on [1/r, r].
double log_uniform(std::mt19937_64& gen, double r) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double a = std::log(1.0 / r), b = std::log(r);
  // Uniform in the logarithm, so each decade is equally likely; a draw of 0.5 gives about 1 for
  // any r.
  return std::exp(a + (b - a) * u(gen));
}

}  // namespace

void fill_ramp_blocks(int n, int b, double* d, double* e) {
  for (int i = 0; i < n; ++i) {
    d[i] = b - i % b;
    // For n = 7 and b = 3, d is 3 2 1 3 2 1 3 and e is 1 1 0 1 1 0 1.
    e[i] = (i + 1) % b == 0 ? 0.0 : 1.0;
  }
}

bool fill_matrix_class(std::string_view name, int n, std::uint64_t seed, double* d, double* e) {
  if (!is_matrix_class(name)) return false;
  std::mt19937_64 gen(seed + std::uint64_t(n));
  if (name == "ramp") {
    for (int i = 0; i < n; ++i) {
      d[i] = n - i;
      e[i] = 2.0 * open_unit(gen);
    }
  } else if (name == "toeplitz") {
    std::fill(d, d + n, 2.0);
    std::fill(e, e + n, 1.0);
  } else if (name == "loguniform" || name == "loguniform8") {
    const double r = name == "loguniform" ? 1e4 : 1e8;
    // d and e are drawn alternately; two separate loops would give another matrix for the same
    // seed.
    for (int i = 0; i < n; ++i) {
      d[i] = log_uniform(gen, r);
      e[i] = log_uniform(gen, r);
    }
  } else if (name == "splitramp") {
    for (int i = 0; i < n; ++i) {
      d[i] = n - i;
      e[i] = (i + 1) % 500 == 0 ? 0.0 : 1.0;
    }
  } else if (name.substr(0, 6) == "blocks") {
    fill_ramp_blocks(n, name == "blocks500" ? 500 : name == "blocks300" ? 300 : 45, d, e);
  } else {
    // Only "weak" and "uniform" get here.
    const double scale = name == "weak" ? 1e-10 : 1.0;
    for (int i = 0; i < n; ++i) {
      d[i] = open_unit(gen);
      e[i] = scale * open_unit(gen);
    }
  }
  return true;
}
