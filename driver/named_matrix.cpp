/*
 * Tries the name as a class, then as blocks with a size, then as a family number: "blocks500" is
 * found in the class table, "blocks7" in the second step.
 */
#include "named_matrix.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "families.h"
#include "matrix_classes.h"

bool fill_named_matrix(std::string_view name, int n, double* d, double* e) {
  if (fill_matrix_class(name, n, default_class_seed, d, e)) return true;
  // A whole number from `digits`, false for anything else.
  const auto number = [](std::string_view digits, int& t) {
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), t);
    // The end test rejects "7x", where from_chars stops at the x without an error.
    return !digits.empty() && err == std::errc() && end == digits.data() + digits.size();
  };
  int t = 0;
  if (name.substr(0, 6) == "blocks" && number(name.substr(6), t) && t > 0) {
    fill_ramp_blocks(n, t, d, e);
    return true;
  }
  if (!number(name, t) ||
      std::find(std::begin(family_numbers), std::end(family_numbers), t) == std::end(family_numbers))
    return false;
  // Only a loop counter for fill_family; its final value is dropped.
  int j = 1;
  fill_family(t, n, d, e, j);
  return true;
}
