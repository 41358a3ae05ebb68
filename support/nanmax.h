// max and min with the NaN rule of the solvers: a NaN first operand is
// replaced, a NaN second operand is ignored (std::max and std::min differ).
#pragma once

constexpr double dmax(double a, double b) noexcept { return (b > a || a != a) ? b : a; }
constexpr double dmin(double a, double b) noexcept { return (b < a || a != a) ? b : a; }
