// Matrices by name for the benchmark programs: a family number of the
// benchmark or a matrix class, and their comma-separated lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Fills d(1..n) and e(1..n) (e(n) plays no part) from the family numbered
// `name` ("-3") or the class `name` (with the default seed); returns false,
// changing nothing, for another name.
bool fill_named_matrix(std::string_view name, int n, double* d, double* e);

// The items of a comma-separated list, empty ones left out.
std::vector<std::string> comma_list(const std::string& s);
