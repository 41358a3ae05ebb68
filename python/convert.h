// Python objects to the vectors the solvers take, and back.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace py = pybind11;

// A dense matrix copied out of a NumPy array, row-major.
struct dense_matrix {
  std::vector<double> a;
  std::size_t rows = 0, cols = 0;
};

// Copies an array-like of real numbers of `ndim` dimensions into float64.
// Messages start with `where` and name the argument `name`: TypeError for
// entries that are not real numbers (strings, complex, None, ...), ValueError
// for a wrong number of dimensions or a ragged nesting.
std::vector<double> real_vector(py::handle obj, const std::string& name,
                                const std::string& where = "");
dense_matrix real_matrix(py::handle obj, const std::string& name);

// A new NumPy array that takes over `v`'s storage.
py::array_t<double> to_numpy(std::vector<double>&& v);
