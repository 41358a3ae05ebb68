// Three classes of test matrices beyond the benchmark's families, two of
// them drawn at random from a seed: ramp (d = n..1, e uniform on (0, 2)),
// toeplitz (d = 2, e = 1) and loguniform (d and e log-uniform on
// [1e-4, 1e4]).
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view matrix_class_names[] = {"ramp", "toeplitz", "loguniform"};

// The seed of the automatic method's benchmark, and the sweep's default.
inline constexpr std::uint64_t default_class_seed = 20261222;

bool is_matrix_class(std::string_view name);

// Fills d(1..n) and e(1..n) (e(n) is set and plays no part) from class
// `name`, drawing from std::mt19937_64 seeded with seed + n, so that each
// order has its own matrix. Returns false, changing nothing, for another name.
bool fill_matrix_class(std::string_view name, int n, std::uint64_t seed, double* d, double* e);
