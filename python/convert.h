// Python objects to the arrays the solvers take, and back.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace py = pybind11;

// "(3, 4)", "(5,)".
std::string shape_text(const std::vector<py::ssize_t>& shape);
std::string shape_text(const py::array& a);

// An array-like of real numbers as a C-contiguous float64 array: the array
// itself when it is one already, else a new one. It has `ndim` dimensions,
// or at least `ndim` with `or_more`. Messages start with `where` and name the
// argument `name`: TypeError for entries that are not real numbers (strings,
// complex, None, ...), ValueError for masked arrays (which SciPy refuses
// too), a wrong number of dimensions or a ragged nesting.
py::array_t<double> real_array(py::handle obj, const std::string& name, const std::string& where,
                               py::ssize_t ndim, bool or_more);
std::vector<double> real_vector(py::handle obj, const std::string& name,
                                const std::string& where = "");

// Throws ValueError naming the first entry of a (float64 or complex128, C
// order) that is NaN or infinite, as "a[1, 2, 3] is NaN".
void check_entries_finite(const py::array& a, const std::string& name);

// A stack of dense matrices (..., M, N) as the dense solvers take it: a
// C-contiguous float64 or complex128 array of the same shape that they may
// overwrite (the caller's own array only when `overwrite` allows it and it
// is one already), and how SciPy's svdvals types the values: float32 for
// float32, float16, complex64, booleans and 8- and 16-bit integers, float64
// for the rest.
struct dense_input {
  py::array a;
  bool complex = false;
  bool single = false;  // values returned as float32
};
dense_input dense_array(py::handle obj, const std::string& name, bool overwrite);

// A new NumPy array that takes over `v`'s storage.
py::array_t<double> to_numpy(std::vector<double>&& v);
