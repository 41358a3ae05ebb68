#include "convert.h"

#include <utility>

namespace {

std::string shape_text(const py::array& a) {
  std::string s = "(";
  for (py::ssize_t k = 0; k < a.ndim(); ++k)
    s += std::to_string(a.shape(k)) + (a.ndim() == 1 ? "," : k + 1 < a.ndim() ? ", " : "");
  return s + ")";
}

// Position of flat index k of `a` in the form name[i, j].
std::string entry_text(const std::string& name, const py::array& a, py::ssize_t k) {
  if (a.ndim() == 0) return name;
  std::string index;
  for (py::ssize_t dim = a.ndim() - 1; dim >= 0; --dim) {
    const py::ssize_t extent = a.shape(dim);
    index = std::to_string(k % extent) + (index.empty() ? "" : ", ") + index;
    k /= extent;
  }
  return name + "[" + index + "]";
}

// repr(x), cut short when long.
std::string short_repr(py::handle x) {
  std::string r = py::repr(x);
  return r.size() <= 60 ? r : r.substr(0, 50) + "...";
}

// An object array must hold numbers that convert to float: no strings (which
// would parse), no complex, no None. Integers too large for a double are
// infinite entries.
void check_objects(const py::array& a, const std::string& label) {
  const py::ssize_t size = a.size();
  py::object flat = a.attr("ravel")();
  for (py::ssize_t k = 0; k < size; ++k) {
    py::object x = flat[py::int_(k)];
    const bool text = PyUnicode_Check(x.ptr()) || PyBytes_Check(x.ptr()) ||
                      PyByteArray_Check(x.ptr());
    if (!text) {
      PyObject* f = PyNumber_Float(x.ptr());
      if (f) {
        Py_DECREF(f);
        continue;
      }
      const bool overflow = PyErr_ExceptionMatches(PyExc_OverflowError);
      PyErr_Clear();
      if (overflow)
        throw py::value_error(entry_text(label, a, k) + " is infinite as a float64 (" +
                              short_repr(x) + ")");
    }
    throw py::type_error(entry_text(label, a, k) + " is " + short_repr(x) + ", not a real number");
  }
}

// The array-like as a C-contiguous float64 array of ndim dimensions.
py::array_t<double> as_float64(py::handle obj, py::ssize_t ndim, const std::string& name,
                               const std::string& where) {
  // Float64 arrays in C order, the usual input, as they are.
  if (py::array_t<double, py::array::c_style>::check_(obj)) {
    auto a = py::reinterpret_borrow<py::array_t<double>>(obj);
    if (a.ndim() == ndim) return a;
  }
  const std::string label = where + name;
  py::array a;
  try {
    a = py::module_::import("numpy").attr("asarray")(obj);
  } catch (py::error_already_set& x) {
    if (x.matches(PyExc_ValueError))
      throw py::value_error(label + " is not an array of numbers: " + std::string(py::str(x.value())));
    throw;
  }
  const char kind = a.dtype().kind();
  if (kind == 'c')
    throw py::type_error(label + " must be real, not complex (" + std::string(py::str(a.dtype())) + ")");
  if (kind == 'O')
    check_objects(a, label);
  else if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f')
    throw py::type_error(label + " must hold real numbers, not " + std::string(py::str(a.dtype())));
  if (a.ndim() != ndim)
    throw py::value_error(label + " must be " + (ndim == 1 ? "one" : "two") +
                          "-dimensional, got shape " + shape_text(a));
  auto converted = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!converted) throw py::type_error(label + " cannot be converted to float64");
  return converted;
}

}  // namespace

std::vector<double> real_vector(py::handle obj, const std::string& name, const std::string& where) {
  py::array_t<double> a = as_float64(obj, 1, name, where);
  return std::vector<double>(a.data(), a.data() + a.size());
}

dense_matrix real_matrix(py::handle obj, const std::string& name) {
  py::array_t<double> a = as_float64(obj, 2, name, "");
  return {std::vector<double>(a.data(), a.data() + a.size()), std::size_t(a.shape(0)),
          std::size_t(a.shape(1))};
}

py::array_t<double> to_numpy(std::vector<double>&& v) {
  if (v.empty()) return py::array_t<double>(0);
  auto* owned = new std::vector<double>(std::move(v));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(py::ssize_t(owned->size()), owned->data(), owner);
}
