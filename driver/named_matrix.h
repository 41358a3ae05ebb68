// Matrices by name for the benchmark programs: a family number of the
// benchmark or a matrix class.
#pragma once

#include <string_view>

// Fills d(1..n) and e(1..n) (e(n) plays no part) from the family numbered
// `name` ("-3"), the class `name` (with the default seed) or blocksB, ramps
// B..1 in blocks of B rows (fill_ramp_blocks); returns false,
// changing nothing, for another name.
bool fill_named_matrix(std::string_view name, int n, double* d, double* e);
