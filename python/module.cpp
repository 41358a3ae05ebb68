// The Python module `aedqds`: the bidiagonal solvers for NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "convert.h"
#include "dense_singular_values.h"
#include "method_names.h"
#include "solve_many.h"

namespace {

PyObject* convergence_error_type = nullptr;  // aedqds.ConvergenceError

std::string type_name(py::handle x) { return py::str(py::type::of(x).attr("__name__")); }

// A whole-number argument of at least 1: a Python or NumPy integer, not a
// bool. Values beyond `most` come back as `most`.
long long count_argument(py::handle x, const std::string& name, const std::string& kinds,
                         long long most) {
  const bool boolean = PyBool_Check(x.ptr()) ||
                       py::isinstance(x, py::module_::import("numpy").attr("bool_"));
  if (boolean || !PyIndex_Check(x.ptr()))
    throw py::type_error(name + " must be " + kinds + ", not " + type_name(x));
  const py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(x.ptr()));
  if (!i) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  if (overflow < 0 || (overflow == 0 && v < 1))
    throw py::value_error(name + " must be at least 1, got " + std::string(py::str(i)));
  return overflow > 0 ? most : std::min(v, most);
}

// The smallest window follows a window bound below its default. Bounds
// beyond an int's range act as the largest int (any bound above the order
// acts as the order).
aedqds::options make_options(const std::string& method, py::handle window) {
  aedqds::options opt;
  opt.method = method_from_name(method);
  opt.window = int(count_argument(window, "window", "an integer", INT_MAX));
  opt.min_window = std::min(opt.min_window, opt.window);
  return opt;
}

py::dict stats_dict(const aedqds::statistics& s) {
  py::dict d;
  d["iterations"] = s.iterations;
  d["divisions"] = s.divisions;
  d["divisions_per_n2"] = s.divisions_per_n2;
  d["failed_shift_percent"] = s.failed_shift_percent;
  d["deflated"] = s.deflated;
  d["windows"] = s.windows;
  d["rotations"] = s.rotations;
  d["seconds"] = s.seconds;
  d["deflation_seconds"] = s.deflation_seconds;
  return d;
}

py::object svdvals(py::object d, py::object e, const std::string& method, py::object window,
                   bool stats) {
  const aedqds::options opt = make_options(method, window);
  std::vector<double> dv = real_vector(d, "d"), ev = real_vector(e, "e");
  aedqds::result r;
  {
    py::gil_scoped_release unlocked;
    r = aedqds::singular_values(dv, ev, opt);
  }
  py::array_t<double> values = to_numpy(std::move(r.values));
  if (!stats) return values;
  return py::make_tuple(values, stats_dict(r.stats));
}

py::array_t<double> svdvals_dense(py::object a, const std::string& method, py::object window) {
  const aedqds::options opt = make_options(method, window);
  dense_matrix m = real_matrix(a, "a");
  std::vector<double> values;
  {
    py::gil_scoped_release unlocked;
    values = dense_singular_values(m.a, m.rows, m.cols, opt);
  }
  return to_numpy(std::move(values));
}

// At most 4096: more threads than that would only wait for each other.
unsigned thread_count(py::handle threads) {
  if (threads.is_none()) return available_cores();
  return unsigned(count_argument(threads, "threads", "an integer or None", 4096));
}

py::list svdvals_many(py::object pairs, const std::string& method, py::object window,
                      py::object threads) {
  const aedqds::options opt = make_options(method, window);
  const unsigned nthreads = thread_count(threads);
  if (!py::isinstance<py::iterable>(pairs))
    throw py::type_error("pairs must be an iterable of (d, e) pairs, not " + type_name(pairs));
  std::vector<bidiagonal> matrices;
  for (py::handle item : pairs) {
    const std::string where = "pairs[" + std::to_string(matrices.size()) + "]: ";
    if (!py::isinstance<py::sequence>(item) || PyUnicode_Check(item.ptr()))
      throw py::type_error(where + "not a (d, e) pair but " + type_name(item));
    py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
    if (pair.size() != 2)
      throw py::value_error(where + "a (d, e) pair has 2 items, not " +
                            std::to_string(pair.size()));
    matrices.push_back({real_vector(pair[0], "d", where), real_vector(pair[1], "e", where)});
  }
  {
    py::gil_scoped_release unlocked;
    solve_many(matrices, opt, nthreads);
  }
  py::list out;
  for (bidiagonal& m : matrices) out.append(to_numpy(std::move(m.d)));
  return out;
}

std::string method_lines() {
  std::string s;
  for (const method_name& m : method_names())
    s += "    '" + std::string(m.name) + "'" +
         (m.name == default_method_name() ? " (default)" : "") + ": " + std::string(m.summary) +
         ".\n";
  return s;
}

// The signature line that help() and inspect.signature show, then the text.
std::string doc(const std::string& signature, const std::string& text) {
  return signature + "\n--\n\n" + text;
}

}  // namespace

PYBIND11_MODULE(aedqds, m) {
  py::options options;
  options.disable_function_signatures();

  const std::string method_default = "'" + std::string(default_method_name()) + "'";
  const std::string method_param =
      "method : str, optional\n"
      "    The solver:\n" +
      method_lines();
  const std::string window_param =
      "window : int, optional\n"
      "    Largest deflation window in rows, at least 1 (default 10); 'aggdef2-dqd'\n"
      "    sizes its window from the order instead, and 'automatic' as it runs.\n";
  const std::string failure =
      "aedqds.ConvergenceError\n"
      "    A RuntimeError: the iteration failed; its ``status`` holds the solver's\n"
      "    status (1: a split gave a negative shift, 2: a block exceeded its step\n"
      "    limit, 3: more blocks than rows).\n";

  m.doc() =
      "Singular values of real bidiagonal and dense matrices by dqds with\n"
      "aggressive early deflation.\n\n"
      "svdvals(d, e)       -- an upper bidiagonal matrix, given by its two diagonals\n"
      "svdvals_dense(a)    -- a dense matrix, reduced to bidiagonal form first\n"
      "svdvals_many(pairs) -- many bidiagonal matrices on all cores\n\n"
      "The method names are in ``aedqds.methods``; inputs are never modified.";

  py::object error = py::exception<aedqds::convergence_error>(m, "ConvergenceError",
                                                               PyExc_RuntimeError);
  error.attr("__doc__") =
      "The iteration failed to converge; ``status`` holds the solver's status.";
  convergence_error_type = error.release().ptr();  // lives as long as the interpreter
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const aedqds::convergence_error& x) {
      py::object value = py::reinterpret_borrow<py::object>(convergence_error_type)(x.what());
      value.attr("status") = x.info();
      PyErr_SetObject(convergence_error_type, value.ptr());
    }
  });

  py::tuple names(method_names().size());
  for (std::size_t i = 0; i < method_names().size(); ++i)
    names[i] = py::str(std::string(method_names()[i].name));
  m.attr("methods") = names;

  m.def("svdvals", &svdvals, py::arg("d"), py::arg("e"),
        py::arg("method") = std::string(default_method_name()), py::arg("window") = py::int_(10),
        py::arg("stats") = false,
        doc("svdvals(d, e, method=" + method_default + ", window=10, stats=False)",
            "Singular values of a real upper bidiagonal matrix.\n\n"
            "The matrix has diagonal ``d`` and superdiagonal ``e`` (``e[i]`` in row i,\n"
            "column i + 1). For a dense matrix see ``svdvals_dense``, for many\n"
            "matrices ``svdvals_many``.\n\n"
            "Parameters\n"
            "----------\n"
            "d : array_like, shape (n,)\n"
            "    The diagonal: real numbers, converted to float64. Negative entries are\n"
            "    allowed (only magnitudes matter).\n"
            "e : array_like, shape (n - 1,)\n"
            "    The superdiagonal; empty when n is 0 or 1.\n" +
                method_param + window_param +
                "stats : bool, optional\n"
                "    Also return the statistics of the run (default False).\n\n"
                "Returns\n"
                "-------\n"
                "values : ndarray of float64, shape (n,)\n"
                "    The singular values in decreasing order, a new array. Every method\n"
                "    but 'dlasq1' gives each value of at least 1e-290 times the largest\n"
                "    to high relative accuracy (within 1e-11 in the tests), however\n"
                "    small.\n"
                "stats : dict\n"
                "    Only with ``stats=True``: 'iterations', 'divisions',\n"
                "    'divisions_per_n2', 'failed_shift_percent', 'deflated' (values\n"
                "    deflated early), 'windows' (deflation windows), 'rotations',\n"
                "    'seconds' (processor seconds) and 'deflation_seconds'.\n\n"
                "Raises\n"
                "------\n"
                "ValueError\n"
                "    ``d`` or ``e`` not one-dimensional, ``len(e) != len(d) - 1``, a NaN or\n"
                "    infinite entry (named, as in \"d[17] is NaN\"), an unknown method or\n"
                "    a bad window.\n"
                "TypeError\n"
                "    Entries that are not real numbers.\n" +
                failure +
                "\n"
                "Examples\n"
                "--------\n"
                ">>> import aedqds\n"
                ">>> aedqds.svdvals([3.0, 2.0, 1.0], [0.0, 0.0])\n"
                "array([3., 2., 1.])\n"
                ">>> aedqds.svdvals([1.0, -1.0], [1.0])\n"
                "array([1.61803399, 0.61803399])\n")
            .c_str());

  m.def("svdvals_dense", &svdvals_dense, py::arg("a"),
        py::arg("method") = std::string(default_method_name()), py::arg("window") = py::int_(10),
        doc("svdvals_dense(a, method=" + method_default + ", window=10)",
            "Singular values of a dense real matrix.\n\n"
            "A drop-in for ``scipy.linalg.svdvals(a)``: the matrix is reduced to upper\n"
            "bidiagonal form by LAPACK's ``dgebrd`` (a wide matrix is transposed\n"
            "first), and the bidiagonal is solved by the chosen method.\n\n"
            "Parameters\n"
            "----------\n"
            "a : array_like, shape (m, n)\n"
            "    The matrix: real numbers, converted to float64; any shape.\n" +
                method_param + window_param +
                "\n"
                "Returns\n"
                "-------\n"
                "values : ndarray of float64, shape (min(m, n),)\n"
                "    The singular values in decreasing order, a new array.\n\n"
                "Raises\n"
                "------\n"
                "ValueError\n"
                "    ``a`` not two-dimensional, a NaN or infinite entry (named, as in\n"
                "    \"a[2, 3] is NaN\"), an unknown method or a bad window.\n"
                "TypeError\n"
                "    Entries that are not real numbers.\n" +
                failure +
                "\n"
                "Examples\n"
                "--------\n"
                ">>> import aedqds\n"
                ">>> aedqds.svdvals_dense([[3.0, 0.0], [4.0, 0.0]])\n"
                "array([5., 0.])\n")
            .c_str());

  m.def("svdvals_many", &svdvals_many, py::arg("pairs"),
        py::arg("method") = std::string(default_method_name()), py::arg("window") = py::int_(10),
        py::arg("threads") = py::none(),
        doc("svdvals_many(pairs, method=" + method_default + ", window=10, threads=None)",
            "Singular values of many upper bidiagonal matrices, in parallel.\n\n"
            "Each matrix is solved as by ``svdvals(d, e, method, window)``, with the\n"
            "same results; the matrices are shared out among the threads, which run\n"
            "without the GIL.\n\n"
            "Parameters\n"
            "----------\n"
            "pairs : iterable of (d, e)\n"
            "    The matrices: for each its diagonal and superdiagonal, as for\n"
            "    ``svdvals``.\n" +
                method_param + window_param +
                "threads : int or None, optional\n"
                "    Threads to run on, at least 1; None (the default) for every processor\n"
                "    this process may use.\n\n"
                "Returns\n"
                "-------\n"
                "values : list of ndarray\n"
                "    The singular values of each matrix in decreasing order, in the order\n"
                "    of ``pairs``.\n\n"
                "Raises\n"
                "------\n"
                "ValueError, TypeError, aedqds.ConvergenceError\n"
                "    As ``svdvals``, for the first matrix in ``pairs`` that fails, with\n"
                "    \"pairs[i]: \" before the message; also for an item that is not a\n"
                "    pair, and a ``threads`` below 1.\n\n"
                "Examples\n"
                "--------\n"
                ">>> import aedqds\n"
                ">>> aedqds.svdvals_many([([2.0, 1.0], [0.0]), ([5.0], [])], threads=2)\n"
                "[array([2., 1.]), array([5.])]\n")
            .c_str());
}
