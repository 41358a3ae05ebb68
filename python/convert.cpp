/*
 * Turns Python arguments into the arrays the solvers read, and results back into NumPy arrays,
 * with errors that name the argument and often the entry. Unless real_array can take the input as
 * it is, masked arrays are refused first, then come numpy.asarray, the element kind, the number of
 * dimensions and last the conversion, so that a forced cast never meets strings or complex numbers
 * that should have been refused. check_entries_finite is a separate step, which walks the memory
 * directly and so relies on the C order that real_array and dense_array deliver.
 */
#include "convert.h"

#include <cmath>
#include <complex>
#include <utility>

namespace {

// Position of flat index k of `a` in the form name[i, j].
std::string entry_text(const std::string& name, const py::array& a, py::ssize_t k) {
  if (a.ndim() == 0) return name;
  std::string index;
  // The last dimension varies fastest in C order, so it is split off first. For shape (2, 3) and k
  // = 5: 5 % 3 = 2, then 5 / 3 = 1 and 1 % 2 = 1, giving [1, 2].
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
  // ravel flattens in C order, so k here is the same flat index that entry_text takes apart.
  py::object flat = a.attr("ravel")();
  for (py::ssize_t k = 0; k < size; ++k) {
    py::object x = flat[py::int_(k)];
    const bool text = PyUnicode_Check(x.ptr()) || PyBytes_Check(x.ptr()) ||
                      PyByteArray_Check(x.ptr());
    if (!text) {
      // Only whether the conversion works matters; the float itself is dropped at once.
      PyObject* f = PyNumber_Float(x.ptr());
      if (f) {
        Py_DECREF(f);
        continue;
      }
      // The exception type has to be read before PyErr_Clear erases it. An entry of 10**400
      // overflows and becomes a ValueError, while None ends in the TypeError below.
      const bool overflow = PyErr_ExceptionMatches(PyExc_OverflowError);
      PyErr_Clear();
      if (overflow)
        throw py::value_error(entry_text(label, a, k) + " is infinite as a float64 (" +
                              short_repr(x) + ")");
    }
    throw py::type_error(entry_text(label, a, k) + " is " + short_repr(x) + ", not a real number");
  }
}

// Masked arrays are refused, as SciPy refuses them: their mask would be
// ignored.
void refuse_masked(py::handle obj, const std::string& label) {
  // Looked up once. The released reference is never given back, so no destructor touches Python
  // while the process exits.
  static py::handle masked =
      py::object(py::module_::import("numpy.ma").attr("MaskedArray")).release();
  if (py::isinstance(obj, masked))
    throw py::value_error(label + ": masked arrays are not supported");
}

// The array-like as a NumPy array.
py::array numpy_array(py::handle obj, const std::string& label) {
  refuse_masked(obj, label);
  try {
    return py::module_::import("numpy").attr("asarray")(obj);
  } catch (py::error_already_set& x) {
    // A ragged nesting ends here, as asarray raises ValueError for it; other exceptions pass
    // through unchanged.
    if (x.matches(PyExc_ValueError))
      throw py::value_error(label + " is not an array of numbers: " + std::string(py::str(x.value())));
    throw;
  }
}

// Entries of kind b, i, u, f (and c where complex is allowed) or objects
// that are real numbers.
void check_kind(const py::array& a, const std::string& label, bool complex_ok) {
  const char kind = a.dtype().kind();
  if (kind == 'c' && !complex_ok)
    throw py::type_error(label + " must be real, not complex (" + std::string(py::str(a.dtype())) + ")");
  if (kind == 'O')
    check_objects(a, label);
  else if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f' && kind != 'c')
    throw py::type_error(label + " must hold " + (complex_ok ? "numbers" : "real numbers") +
                         ", not " + std::string(py::str(a.dtype())));
}

void check_ndim(const py::array& a, const std::string& label, py::ssize_t ndim, bool or_more) {
  // ndim indexes this table, so callers may ask for 0 to 3 dimensions.
  static const char* words[] = {"zero", "one", "two", "three"};
  if (a.ndim() == ndim || (or_more && a.ndim() > ndim)) return;
  throw py::value_error(label + " must be " + (or_more ? "at least " : "") + words[ndim] +
                        "-dimensional, got shape " + shape_text(a));
}

}  // namespace

std::string shape_text(const std::vector<py::ssize_t>& shape) {
  std::string s = "(";
  for (std::size_t k = 0; k < shape.size(); ++k)
    s += std::to_string(shape[k]) + (shape.size() == 1 ? "," : k + 1 < shape.size() ? ", " : "");
  return s + ")";
}

std::string shape_text(const py::array& a) {
  return shape_text(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
}

py::array_t<double> real_array(py::handle obj, const std::string& name, const std::string& where,
                               py::ssize_t ndim, bool or_more) {
  const std::string label = where + name;
  // Float64 arrays in C order, the usual input, as they are.
  if (py::array_t<double, py::array::c_style>::check_(obj)) {
    // check_ also accepts subclasses of ndarray, masked arrays among them, so the refusal is
    // needed on this short way too.
    refuse_masked(obj, label);
    auto a = py::reinterpret_borrow<py::array_t<double>>(obj);
    // With a wrong number of dimensions the array goes on to check_ndim below, which words the
    // error.
    if (a.ndim() == ndim || (or_more && a.ndim() > ndim)) return a;
  }
  py::array a = numpy_array(obj, label);
  check_kind(a, label, false);
  check_ndim(a, label, ndim, or_more);
  // forcecast permits casts that may lose precision, such as from int64; the kinds that must not
  // be cast were refused above. ensure returns an empty handle on failure instead of throwing.
  auto converted = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!converted) throw py::type_error(label + " cannot be converted to float64");
  return converted;
}

std::vector<double> real_vector(py::handle obj, const std::string& name, const std::string& where) {
  py::array_t<double> a = real_array(obj, name, where, 1, false);
  return std::vector<double>(a.data(), a.data() + a.size());
}

void check_entries_finite(const py::array& a, const std::string& name) {
  // A complex entry is read as two doubles, real part first, so index 5 is the imaginary part of
  // entry 2.
  const bool complex = a.dtype().kind() == 'c';
  const double* x = static_cast<const double*>(a.data());
  const py::ssize_t size = a.size() * (complex ? 2 : 1);
  for (py::ssize_t k = 0; k < size; ++k) {
    if (std::isfinite(x[k])) continue;
    const py::ssize_t entry = complex ? k / 2 : k;
    throw py::value_error(entry_text(name, a, entry) + (std::isnan(x[k]) ? " is NaN" : " is infinite"));
  }
}

dense_input dense_array(py::handle obj, const std::string& name, bool overwrite) {
  py::array a = numpy_array(obj, name);
  check_kind(a, name, true);
  check_ndim(a, name, 2, true);
  dense_input in;
  const char c = a.dtype().char_();
  in.complex = a.dtype().kind() == 'c';
  // NumPy's type characters for bool, 8- and 16-bit integers, float16, float32 and complex64.
  in.single = std::string("?bBhHefF").find(c) != std::string::npos;
  const py::dtype target = in.complex ? py::dtype::of<std::complex<double>>() : py::dtype::of<double>();
  // The solvers write through a raw pointer, so the array must have exactly the target type and be
  // writable, contiguous in C order and aligned. Failing one of these, it is copied.
  const bool usable = overwrite && a.dtype().equal(target) && a.writeable() &&
                      (a.flags() & py::array::c_style) != 0 &&
                      (a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_) != 0;
  // Only an array the caller lets us overwrite is used in place.
  in.a = usable ? a : py::array(py::module_::import("numpy").attr("array")(a, target, py::arg("order") = "C"));
  return in;
}

py::array_t<double> to_numpy(std::vector<double>&& v) {
  // An empty vector may have no storage to hand over.
  if (v.empty()) return py::array_t<double>(0);
  // The vector moves to the heap and the capsule becomes the array's base, so the storage is freed
  // once the array and its views are gone.
  auto* owned = new std::vector<double>(std::move(v));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(py::ssize_t(owned->size()), owned->data(), owner);
}
