#include "named_matrix.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "families.h"
#include "matrix_classes.h"

bool fill_named_matrix(std::string_view name, int n, double* d, double* e) {
  if (fill_matrix_class(name, n, default_class_seed, d, e)) return true;
  int t = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), t);
  if (name.empty() || err != std::errc() || end != name.data() + name.size() ||
      std::find(std::begin(family_numbers), std::end(family_numbers), t) == std::end(family_numbers))
    return false;
  int j = 1;
  fill_family(t, n, d, e, j);
  return true;
}
