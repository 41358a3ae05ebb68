#include "matrix_classes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

bool is_matrix_class(std::string_view name) {
  return std::find(std::begin(matrix_class_names), std::end(matrix_class_names), name) !=
         std::end(matrix_class_names);
}

bool fill_matrix_class(std::string_view name, int n, std::uint64_t seed, double* d, double* e) {
  if (!is_matrix_class(name)) return false;
  std::mt19937_64 gen(seed + std::uint64_t(n));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (name == "ramp") {
    for (int i = 0; i < n; ++i) {
      d[i] = n - i;
      double x;
      do x = 2.0 * u(gen);
      while (x == 0.0);
      e[i] = x;
    }
  } else if (name == "toeplitz") {
    std::fill(d, d + n, 2.0);
    std::fill(e, e + n, 1.0);
  } else {
    const double a = std::log(1e-4), b = std::log(1e4);
    for (int i = 0; i < n; ++i) {
      d[i] = std::exp(a + (b - a) * u(gen));
      e[i] = std::exp(a + (b - a) * u(gen));
    }
  }
  return true;
}
