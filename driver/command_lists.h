// What the benchmark programs do with their command lines and samples.
#pragma once

#include <string>
#include <vector>

// The items of a comma-separated list, empty ones left out.
std::vector<std::string> comma_list(const std::string& s);

// The median of samples (the mean of the middle two for an even count); v not empty.
double median(std::vector<double> v);
