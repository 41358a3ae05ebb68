// What the benchmark programs do with their command lines and samples.
#pragma once

#include <string>
#include <vector>

// The non-empty items of a comma-separated list, in order.
std::vector<std::string> split_commas(const std::string& s);

// The median of samples (the mean of the middle two for an even count); v not empty.
double median(std::vector<double> v);
