// A one-based view of an array, so that code indexes as the formulas do:
// z(4*n0-3) is p[4*n0-4]. Costs nothing after inlining.
#pragma once

#include <cstddef>

template <class T>
struct Arr1 {
  T* p;
  constexpr T& operator()(std::ptrdiff_t i) const noexcept { return p[i - 1]; }
};

using Z1 = Arr1<double>;
