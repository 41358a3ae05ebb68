#include "named_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "families.h"
#include "matrix_classes.h"

bool fill_named_matrix(const std::string& name, int n, std::vector<double>& d,
                       std::vector<double>& e) {
  d.assign(n, 0.0);
  e.assign(n, 0.0);
  if (fill_matrix_class(name, n, default_class_seed, d.data(), e.data())) return true;
  char* end = nullptr;
  const long t = std::strtol(name.c_str(), &end, 10);
  const auto* const last = std::end(family_numbers);
  if (name.empty() || *end != '\0' || std::find(std::begin(family_numbers), last, t) == last)
    return false;
  int j = 1;
  const int mtype = int(t);
  fill_family(mtype, n, d.data(), e.data(), j);
  return true;
}
