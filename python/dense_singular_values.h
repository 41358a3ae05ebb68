// Singular values of a dense real matrix through the bidiagonal solvers.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "aedqds/aedqds.hpp"

// a: rows x cols entries in row-major order (as NumPy keeps them), all
// finite. The matrix (its transpose when it is wide) is reduced to upper
// bidiagonal form by LAPACK's dgebrd and solved with `opt`. Returns the
// min(rows, cols) singular values in decreasing order; a is only read.
// Throws std::invalid_argument naming the first entry that is NaN or
// infinite ("a[2, 3] is NaN"), and what aedqds::singular_values throws.
std::vector<double> dense_singular_values(std::span<const double> a, std::size_t rows,
                                          std::size_t cols, const aedqds::options& opt);
