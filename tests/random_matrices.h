// Seeded random bidiagonals for the tests, one table of kinds: each kind
// draws the entries of row i (of n) from the generator in its own way.
#pragma once

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver_runs.h"

namespace random_kinds {

using Gen = std::mt19937_64;
inline double unit(Gen& g) { return std::uniform_real_distribution<double>(0.0, 1.0)(g); }

struct Kind {
  const char* name;
  void (*row)(Gen& g, int i, int n, double& q, double& e);
};

// Entries fall by 12 orders of magnitude down the diagonal.
inline double grade(int i, int n) { return std::pow(10.0, -12.0 * i / n); }

inline const Kind table[] = {
    {"uniform", [](Gen& g, int, int, double& q, double& e) { q = unit(g), e = unit(g); }},
    {"graded", [](Gen& g, int i, int n, double& q,
                  double& e) { q = unit(g) * grade(i, n), e = unit(g) * grade(i, n); }},
    // Graded, no entry far below its grade.
    {"graded_floor",
     [](Gen& g, int i, int n, double& q, double& e) {
       q = grade(i, n) * (1.0 + unit(g)), e = grade(i, n) * (1.0 + unit(g));
     }},
    // Values near 1 and near 1e-3.
    {"clustered",
     [](Gen& g, int i, int, double& q, double& e) {
       q = (i % 2 ? 1.0 : 1e-3) * (1.0 + 1e-9 * unit(g)), e = 1e-3 * unit(g);
     }},
    // Two tight clusters, weak couplings, none below half their scale.
    {"clustered_floor",
     [](Gen& g, int i, int, double& q, double& e) {
       q = (i % 2 ? 1.0 : 1e-3) * (1.0 + 1e-9 * unit(g)), e = 1e-3 * (0.5 + unit(g));
     }},
    {"tiny",
     [](Gen& g, int, int, double& q, double& e) { q = unit(g) * 1e-280, e = unit(g) * 1e-280; }},
    {"huge",
     [](Gen& g, int, int, double& q, double& e) { q = unit(g) * 1e280, e = unit(g) * 1e280; }},
    // Some couplings exactly zero.
    {"splits",
     [](Gen& g, int i, int, double& q, double& e) {
       q = unit(g), e = unit(g);
       if (i % 97 == 13) e = 0.0;
     }},
    // Diagonal n..1 with noise, a zero coupling every 397 rows.
    {"ramp_splits",
     [](Gen& g, int i, int n, double& q, double& e) {
       q = (n - i) + unit(g);
       const double b = unit(g);
       e = i % 397 == 200 ? 0.0 : 1.0 + 0.1 * b;
     }},
    // Signs do not change singular values.
    {"signs",
     [](Gen& g, int i, int, double& q, double& e) {
       q = unit(g), e = unit(g);
       if (i % 3 == 0) q = -q;
       if (i % 5 == 0) e = -e;
     }},
    // d = n..1, e uniform on (0, 2): windows deflate most values.
    {"ramp",
     [](Gen& g, int i, int n, double& q, double& e) {
       unit(g);
       q = n - i, e = 2.0 * unit(g) + 1e-300;
     }},
    // Log-uniform on [1e-4, 1e4]: splits early into small blocks.
    {"loguniform",
     [](Gen& g, int, int, double& q, double& e) {
       q = std::exp(std::log(1e-4) + std::log(1e8) * unit(g));
       e = std::exp(std::log(1e-4) + std::log(1e8) * unit(g));
     }},
    // Ones and twos with noise.
    {"twos", [](Gen& g, int, int, double& q,
                double& e) { q = 1.0 + 0.1 * unit(g), e = 2.0 + 0.1 * unit(g); }},
    // Mixed signs, magnitudes over eight decades, a zero coupling every 37 rows.
    {"mixed",
     [](Gen& g, int i, int, double& q, double& e) {
       std::uniform_real_distribution<double> u(-1.0, 1.0);
       q = u(g);
       q *= std::pow(10.0, 4 * u(g));
       e = i % 37 == 5 ? 0.0 : u(g);
     }},
};

}  // namespace random_kinds

// The random bidiagonal of the given kind (random_kinds::table), order n, seed.
inline Matrix random_matrix(const std::string& kind, int n, unsigned seed) {
  for (const random_kinds::Kind& k : random_kinds::table) {
    if (kind != k.name) continue;
    random_kinds::Gen gen(seed);
    Matrix m{kind + " n=" + std::to_string(n) + " seed=" + std::to_string(seed),
             std::vector<double>(n), std::vector<double>(n)};
    for (int i = 0; i < n; ++i) k.row(gen, i, n, m.q[i], m.e[i]);
    return m;
  }
  throw std::invalid_argument("no random matrix kind " + kind);
}
