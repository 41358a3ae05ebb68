// Classes of test matrices beyond the benchmark's families, some drawn at
// random from a seed; the formulas are in matrix_classes[].
#pragma once

#include <cstdint>
#include <string_view>

struct matrix_class {
  std::string_view name;
  std::string_view formula;  // d and e, for --help and the README
  bool random;               // drawn from the seed
};

inline constexpr matrix_class matrix_classes[] = {
    {"ramp", "d(i) = n-i+1, e(i) uniform on (0, 2)", true},
    {"toeplitz", "d(i) = 2, e(i) = 1", false},
    {"loguniform", "d(i) and e(i) log-uniform on [1e-4, 1e4]", true},
    {"splitramp", "d(i) = n-i+1, e(i) = 1 but 0 where i is a multiple of 500", false},
    {"blocks500", "d = 500..1 in each block of 500 rows, e = 1 inside, 0 between", false},
    {"blocks300", "d = 300..1 in each block of 300 rows, e = 1 inside, 0 between", false},
    {"blocks45", "d = 45..1 in each block of 45 rows, e = 1 inside, 0 between", false},
    {"loguniform8", "d(i) and e(i) log-uniform on [1e-8, 1e8]", true},
    {"weak", "d(i) uniform on (0, 1), e(i) = 1e-10 times uniform on (0, 1)", true},
    {"uniform", "d(i) and e(i) uniform on (0, 1)", true},
};

// The seed of the automatic method's benchmark, and the sweep's default.
inline constexpr std::uint64_t default_class_seed = 20261222;

bool is_matrix_class(std::string_view name);

// Fills d(1..n) and e(1..n) (e(n) is set and plays no part) from class
// `name`, drawing from std::mt19937_64 seeded with seed + n, so that each
// order has its own matrix. Returns false, changing nothing, for another name.
bool fill_matrix_class(std::string_view name, int n, std::uint64_t seed, double* d, double* e);

// Ramps d = b..1 in blocks of b rows, e = 1 inside a block and 0 between
// (e(n) too, where n is a multiple of b).
void fill_ramp_blocks(int n, int b, double* d, double* e);
