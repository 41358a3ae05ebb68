// A test matrix by the name the benchmark programs take on their command
// lines: a family number of the benchmark ("7") or a matrix class ("ramp").
#pragma once

#include <string>
#include <vector>

// Sets d and e to n entries each (e's last plays no part) of matrix `name`
// at order n, a class drawn from the default seed; false for an unknown name.
bool fill_named_matrix(const std::string& name, int n, std::vector<double>& d,
                       std::vector<double>& e);
