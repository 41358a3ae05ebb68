// max and min with the NaN rule of the solvers: a NaN first operand is
// replaced, a NaN second operand is ignored (std::max and std::min differ).
// Written so that the compiler can use the machine's max and min after one
// well-predicted NaN test.
#pragma once

constexpr double dmax(double a, double b) noexcept { return a != a ? b : (b > a ? b : a); }
constexpr double dmin(double a, double b) noexcept { return a != a ? b : (b < a ? b : a); }
