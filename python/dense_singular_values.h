// Singular values of dense real and complex matrices through the bidiagonal
// solvers.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <string>

#include "aedqds/aedqds.hpp"

// a: `count` m x n matrices one after the other, each in column-major order
// (leading dimension m), which are overwritten. Each goes the way of
// LAPACK's dense drivers without vectors (dgesdd, zgesdd): scaled, factored
// QR first when it is much taller than wide (or wider than tall;
// qr_factor.h), reduced to bidiagonal form as by dgebrd (zgebrd for a complex
// one: its bidiagonal is real; bidiagonal_form.h), and the bidiagonal solved
// with `opt`; its min(m, n) singular values go to `values` in decreasing order,
// one matrix after the other. Runs on `threads` threads, the results bit for
// bit those of one call each. A matrix with a NaN or infinite entry fails
// with std::invalid_argument "a has NaN or infinite entries" (callers that
// want the entry named look first). Errors and `interrupted` as for
// solve_stack (solve_many.h); a stopped run leaves off within a matrix's
// reduction, between its panels.
template <class T>
bool dense_stack(T* a, std::size_t count, int m, int n, const aedqds::options& opt,
                 unsigned threads, double* values,
                 const std::function<std::string(std::size_t)>& label,
                 const std::function<bool()>& interrupted = {});
