// The extension module aedqds._core: the solvers for NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <complex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "aedqds/aedqds.hpp"
#include "convert.h"
#include "dense_singular_values.h"
#include "method_names.h"
#include "parallel_jobs.h"
#include "solve_many.h"

namespace {

// Set once while the module is initialized, and read by the exception translator. It owns a
// reference that is never released.
PyObject* convergence_error_type = nullptr;  // aedqds.ConvergenceError

// The bare class name, such as "str", for error messages.
std::string type_name(py::handle x) { return py::str(py::type::of(x).attr("__name__")); }

// A whole-number argument of at least 1: a Python or NumPy integer, not a
// bool. Values beyond `most` come back as `most`.
long long count_argument(py::handle x, const std::string& name, const std::string& kinds,
                         long long most) {
  // Python's bool is a subclass of int and would pass PyIndex_Check, so True would count as 1
  // without this test.
  const bool boolean = PyBool_Check(x.ptr()) ||
                       py::isinstance(x, py::module_::import("numpy").attr("bool_"));
  if (boolean || !PyIndex_Check(x.ptr()))
    throw py::type_error(name + " must be " + kinds + ", not " + type_name(x));
  // PyNumber_Index returns a new reference, which is taken over here, or null with an exception
  // set, which the next line passes on.
  const py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(x.ptr()));
  if (!i) throw py::error_already_set();
  int overflow = 0;
  // A value outside the range of long long raises nothing: v is then -1 and overflow gives the
  // sign. So 10**30 comes back as `most`, while -10**30 and 0 are refused below. This is why v is
  // looked at only when overflow is 0.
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
  // An unknown name throws std::invalid_argument, which pybind11 turns into a ValueError.
  opt.method = method_from_name(method);
  // The count is capped at INT_MAX, so the cast to int keeps its value.
  opt.window = int(count_argument(window, "window", "an integer", INT_MAX));
  opt.min_window = std::min(opt.min_window, opt.window);
  return opt;
}

// f(key, member) for each statistic, in the order of the stats dict.
template <class F>
void for_each_statistic(F f) {
  using st = aedqds::statistics;
  // The members may differ in type, so f has to be generic. A line added here adds a key to the
  // stats dict without other changes in this file.
  f("iterations", &st::iterations);
  f("divisions", &st::divisions);
  f("divisions_per_n2", &st::divisions_per_n2);
  f("failed_shift_percent", &st::failed_shift_percent);
  f("deflated", &st::deflated);
  f("windows", &st::windows);
  f("rotations", &st::rotations);
  f("seconds", &st::seconds);
  f("deflation_seconds", &st::deflation_seconds);
}

// True when a signal (Ctrl-C) is pending: Python's handler has then run and
// set its exception, which the call raises once its threads have stopped.
bool signal_pending() {
  // The caller has released the GIL, and PyErr_CheckSignals needs it. The exception it sets
  // belongs to the calling thread's state, where run_without_gil looks for it, so this has to run
  // on the thread that made the Python call. Python runs signal handlers in its main thread only;
  // in others the check finds nothing.
  py::gil_scoped_acquire locked;
  return PyErr_CheckSignals() != 0;
}

// Work (order^2 for a bidiagonal, m n min(m, n) for a dense matrix) above
// which a call solves on worker threads while the calling one waits and
// watches for signals; below it a call takes a few milliseconds.
constexpr double watched_work = 1e6;

// Runs solve(interrupted) without the GIL; raises the pending exception if
// a signal stopped it.
template <class F>
void run_without_gil(double work, F solve) {
  // solve runs while other Python threads may run, so it must not create, change or release Python
  // objects. If it throws, the scope's end takes the GIL back before the exception reaches
  // pybind11.
  bool done = false;
  {
    py::gil_scoped_release unlocked;
    // An empty function means that nobody watches for signals. A single bidiagonal of order 1000
    // has work 1e6 and is watched, one of order 999 is not.
    done = solve(work >= watched_work ? std::function<bool()>(signal_pending)
                                      : std::function<bool()>());
  }
  // The GIL is held again here, which error_already_set needs to fetch the exception that
  // signal_pending left behind. A false result must therefore mean that signal_pending returned
  // true.
  if (!done) throw py::error_already_set();
}

// The threads of a call on `jobs` matrices, never more than the processors
// this process may use (None: all of those): a stack shares them out, each
// matrix on one of them, never more than the matrices (returned); a single
// matrix takes them all for itself (opt.threads; the automatic method solves
// its blocks side by side), so that nothing runs on more threads than asked.
unsigned thread_count(py::handle threads, std::size_t jobs, aedqds::options& opt) {
  // The cap of 2^20 keeps a huge request within the range of unsigned; the limits by processors
  // and matrices come after it.
  const unsigned wanted =
      threads.is_none()
          ? available_cores()
          : unsigned(count_argument(threads, "threads", "an integer or None", 1 << 20));
  // An empty stack, with jobs = 0, goes this way too.
  if (jobs != 1) return useful_threads(jobs, wanted);
  // This writes to the caller's options, so thread_count has to run before they are handed to a
  // solver. With threads=8 on 4 processors a single matrix gets opt.threads = 4, and the 1
  // returned keeps the outer level on one thread.
  opt.threads = int(std::min(wanted, available_cores()));
  return 1;
}

// The matrices of a stack with leading shape `lead`, one after the other,
// and the label of matrix i in errors: "matrix (1, 2): " (none for a single
// matrix).
struct stack_shape {
  // The dimensions before those of the matrix itself; empty for a single matrix.
  std::vector<py::ssize_t> lead;
  // The product of lead. Starting from 1 makes an empty lead count as one matrix, while an extent
  // of 0 makes the whole stack empty.
  std::size_t count = 1;

  // Needs an array of at least matrix_dims dimensions, which real_array and dense_array have
  // checked by then. Shape (2, 3, 5) with matrix_dims = 1 gives lead (2, 3) and count 6.
  stack_shape(const py::array& a, py::ssize_t matrix_dims)
      : lead(a.shape(), a.shape() + a.ndim() - matrix_dims) {
    for (py::ssize_t x : lead) count *= std::size_t(x);
  }
  // The shape of a result: lead (2, 3) with {4} gives (2, 3, 4).
  std::vector<py::ssize_t> with(std::initializer_list<py::ssize_t> last) const {
    std::vector<py::ssize_t> s = lead;
    s.insert(s.end(), last);
    return s;
  }
  // The function returned holds its own copy of lead and uses no Python object, so it may outlive
  // this struct and be called without the GIL.
  std::function<std::string(std::size_t)> label() const {
    return [lead = lead](std::size_t i) {
      if (lead.empty()) return std::string();
      std::string index;
      // Matrices are numbered in C order, so the last dimension is split off first: with lead (2,
      // 3), matrix 5 gives 5 % 3 = 2 and then 1 % 2 = 1. Testing before the decrement ends the
      // loop at 0 without the unsigned dim wrapping round.
      for (std::size_t dim = lead.size(); dim-- > 0;) {
        index = std::to_string(i % std::size_t(lead[dim])) + (index.empty() ? "" : ", ") + index;
        i /= std::size_t(lead[dim]);
      }
      // One leading dimension is written as Python writes a tuple of one, "matrix (4,): ".
      return "matrix (" + index + (lead.size() == 1 ? ",): " : "): ");
    };
  }
};

// The stats dict: numbers for one matrix, arrays of the leading shape for a
// stack.
py::object stats_of_stack(const stack_shape& shape, const std::vector<aedqds::statistics>& st) {
  py::dict d;
  for_each_statistic([&](const char* key, auto member) {
    using value = std::decay_t<decltype(st[0].*member)>;
    // No leading dimensions means a count of 1, so st[0] exists.
    if (shape.lead.empty()) {
      d[key] = st[0].*member;
      return;
    }
    // Each key gets an array of its member's own type. A new array is in C order, the order in
    // which st lists the matrices, so a flat copy fills it. For an empty stack st has no elements
    // and the array none either; the st[0] inside decltype is not evaluated.
    py::array_t<value> a(shape.lead);
    value* out = a.mutable_data();
    for (std::size_t i = 0; i < st.size(); ++i) out[i] = st[i].*member;
    d[key] = a;
  });
  return d;
}

// Python objects are read, checked and allocated first, while the GIL is held; the solve then sees
// only raw pointers and plain C++ values, and the statistics become Python objects after it.
py::object svdvals(py::object d, py::object e, const std::string& method, py::object window,
                   bool stats, py::object threads) {
  aedqds::options opt = make_options(method, window);
  const py::array_t<double> da = real_array(d, "d", "", 1, true);
  // e must have exactly as many dimensions as d, so the two shapes can be compared one to one
  // below.
  const py::array_t<double> ea = real_array(e, "e", "", da.ndim(), false);
  const stack_shape shape(da, 1);
  const py::ssize_t n = da.shape(da.ndim() - 1), ne = ea.shape(ea.ndim() - 1);
  if (da.ndim() > 1) {  // a single matrix's lengths are checked by the solver
    // Orders 0 and 1 both take an e of length 0, hence the maximum. For d of shape (2, 3, 5) the
    // expected shape is (2, 3, 4).
    const std::vector<py::ssize_t> expected = shape.with({std::max<py::ssize_t>(n - 1, 0)});
    if (expected != std::vector<py::ssize_t>(ea.shape(), ea.shape() + ea.ndim()))
      throw py::value_error("e has shape " + shape_text(ea) + ", expected " +
                            shape_text(expected) + " for d of shape " + shape_text(da));
    // Checking the whole stack here lets the message give the full index, such as d[1, 2, 0],
    // before a thread has started.
    check_entries_finite(da, "d");
    check_entries_finite(ea, "e");
  }
  const unsigned nthreads = thread_count(threads, shape.count, opt);
  // The solver replaces the diagonal by the values in place, and da may be the caller's own array,
  // so it works on a new array that is then returned.
  py::array_t<double> values(std::vector<py::ssize_t>(da.shape(), da.shape() + da.ndim()));
  // real_array returns C-contiguous data, so one flat copy carries the whole stack over.
  std::copy(da.data(), da.data() + da.size(), values.mutable_data());
  // Without stats this stays empty and the solver is given a null pointer instead.
  std::vector<aedqds::statistics> st(stats ? shape.count : 0);
  // The local arrays keep their buffers alive while the GIL is released. The work adds up over the
  // stack: ten matrices of order 400 make 1.6e6, enough to be watched for signals, though one
  // alone is not.
  run_without_gil(double(shape.count) * double(n) * double(n), [&](const auto& interrupted) {
    return solve_stack(values.mutable_data(), ea.data(), shape.count, std::size_t(n),
                       std::size_t(ne), opt, nthreads, stats ? st.data() : nullptr, shape.label(),
                       interrupted);
  });
  if (!stats) return values;
  return py::make_tuple(values, stats_of_stack(shape, st));
}

py::array svdvals_dense(py::object a, bool overwrite_a, bool check_finite,
                        const std::string& method, py::object window, py::object threads) {
  aedqds::options opt = make_options(method, window);
  // From here on in.a may be the caller's own array, when overwrite_a allows it.
  const dense_input in = dense_array(a, "a", overwrite_a);
  // This has to come before the solve, which overwrites the array. Without it a non-finite matrix
  // still fails in the solver, but with no entry named.
  if (check_finite) check_entries_finite(in.a, "a");
  const stack_shape shape(in.a, 2);
  const py::ssize_t rows = in.a.shape(in.a.ndim() - 2), cols = in.a.shape(in.a.ndim() - 1);
  // LAPACK takes its dimensions as int here, so this test must come before the casts in the call
  // below.
  if (std::max(rows, cols) > INT_MAX)
    throw py::value_error("a has a dimension of " + std::to_string(std::max(rows, cols)) +
                          ", more than LAPACK can index");
  // This may be 0; the result then has a last dimension of 0 and the solver returns at once for
  // each matrix.
  const py::ssize_t k = std::min(rows, cols);
  const unsigned nthreads = thread_count(threads, shape.count, opt);
  py::array_t<double> values(shape.with({k}));
  // A matrix in C order is its transpose in LAPACK's column-major order.
  py::array buffer = in.a;
  // For a dense matrix the work is m n min(m, n), so a single 100 x 100 matrix reaches the 1e6
  // that turns on the watch for signals.
  run_without_gil(double(shape.count) * double(rows) * double(cols) * double(k),
                  [&](const auto& interrupted) {
                    // The type of the pointer selects the real or complex instantiation of
                    // dense_stack.
                    auto solve = [&](auto* data) {
                      // Rows and columns are passed swapped: a C-order matrix of shape (4, 3) is
                      // read as a column-major one with m = 3 and n = 4. A transpose has the same
                      // singular values, for complex entries too, so nothing has to be rearranged.
                      return dense_stack(data, shape.count, int(cols), int(rows), opt, nthreads,
                                         values.mutable_data(), shape.label(), interrupted);
                    };
                    // dense_array delivers float64 or complex128 and nothing else, which makes
                    // these casts valid.
                    return in.complex
                               ? solve(static_cast<std::complex<double>*>(buffer.mutable_data()))
                               : solve(static_cast<double*>(buffer.mutable_data()));
                  });
  // Only the finished values are rounded to float32; the computation before this is in double
  // precision.
  if (in.single) return values.attr("astype")("float32");
  return values;
}

py::list svdvals_many(py::object pairs, const std::string& method, py::object window,
                      py::object threads) {
  aedqds::options opt = make_options(method, window);
  if (!py::isinstance<py::iterable>(pairs))
    throw py::type_error("pairs must be an iterable of (d, e) pairs, not " + type_name(pairs));
  // Each matrix is copied into vectors of its own, so pairs may be a generator whose items vanish
  // as it advances, and the solve needs no Python object.
  std::vector<bidiagonal> matrices;
  double work = 0.0;
  for (py::handle item : pairs) {
    // The size before the push is the index of the current item, so the prefix names the right
    // pair.
    const std::string where = "pairs[" + std::to_string(matrices.size()) + "]: ";
    // A str is a sequence as well: "ab" would otherwise pass as a pair of two items and fail later
    // with a less clear message.
    if (!py::isinstance<py::sequence>(item) || PyUnicode_Check(item.ptr()))
      throw py::type_error(where + "not a (d, e) pair but " + type_name(item));
    py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
    if (pair.size() != 2)
      throw py::value_error(where + "a (d, e) pair has 2 items, not " +
                            std::to_string(pair.size()));
    matrices.push_back({real_vector(pair[0], "d", where), real_vector(pair[1], "e", where)});
    // The sum of the squared orders, the same measure that svdvals uses for a stack.
    work += double(matrices.back().d.size()) * double(matrices.back().d.size());
  }
  // The number of matrices is known only after the iteration, so a bad threads argument is
  // reported after bad pairs.
  const unsigned nthreads = thread_count(threads, matrices.size(), opt);
  // The matrices are passed to be changed: afterwards each d holds the singular values, which the
  // loop below reads.
  run_without_gil(work, [&](const auto& interrupted) {
    return solve_many(matrices, opt, nthreads, interrupted);
  });
  py::list out;
  // Moving d hands its storage to the NumPy array without a copy and leaves the vector in matrices
  // empty.
  for (bidiagonal& m : matrices) out.append(to_numpy(std::move(m.d)));
  return out;
}

// One line for each row of the method table, indented to stand under the "method" entry of a
// docstring, so the help text follows the table.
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
  // CPython takes a docstring apart at the "--" line only if it starts with the function's own
  // name and an opening parenthesis. The name in each signature must therefore match the one given
  // to m.def.
  return signature + "\n--\n\n" + text;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  // The setting lasts as long as this object, so it has to live across the m.def calls below.
  // pybind11 would otherwise put its own signature line first, and the one from doc would no
  // longer be at the start.
  py::options options;
  options.disable_function_signatures();

  const std::string method_default = "'" + std::string(default_method_name()) + "'";
  const std::string method_param =
      "method : str, optional\n"
      "    The solver:\n" +
      method_lines() +
      "    'dlasq1' is LAPACK's own routine: on some matrices it never returns\n"
      "    (``numpy.linalg.svd`` and ``scipy.linalg.svdvals`` end in it too), and\n"
      "    Ctrl-C stops a call only between its matrices.\n";
  const std::string window_param =
      "window : int, optional\n"
      "    Largest deflation window in rows, at least 1 (default 10); 'aggdef2-dqd'\n"
      "    sizes its window from the order instead, and 'automatic' as it runs.\n";
  const std::string threads_param =
      "threads : int or None, optional\n"
      "    Threads to solve on, at least 1; None (the default) for every processor\n"
      "    this process may use. Several matrices are shared out among them, each\n"
      "    solved on one, and never more threads start than there are matrices;\n"
      "    a single matrix takes them all: the automatic method solves the blocks\n"
      "    of a matrix that splits side by side, with the same values bit for bit\n"
      "    (the other methods run on one). Never more threads than processors.\n";
  const std::string failure =
      "aedqds.ConvergenceError\n"
      "    A RuntimeError: the iteration failed; its ``status`` holds the solver's\n"
      "    status (1: a split gave a negative shift, 2: a block exceeded its step\n"
      "    limit, 3: more blocks than rows).\n"
      "KeyboardInterrupt\n"
      "    Ctrl-C: long calls look for signals every 0.05 s and stop their\n"
      "    threads before raising.\n";

  m.doc() =
      "Singular values of real bidiagonal and dense matrices by dqds with\n"
      "aggressive early deflation.";
  m.attr("__version__") = AEDQDS_VERSION;

  // Creates the exception class as a subclass of RuntimeError and adds it to the module under this
  // name.
  py::object error = py::exception<aedqds::convergence_error>(m, "ConvergenceError",
                                                               PyExc_RuntimeError);
  error.attr("__doc__") =
      "The iteration failed to converge; ``status`` holds the solver's status.";
  // Tracebacks then show aedqds.ConvergenceError instead of the name of the extension module.
  error.attr("__module__") = "aedqds";
  // The reference is released into the global before the translator is registered, as the
  // translator reads it from there: pybind11 stores a plain function pointer, so the lambda cannot
  // capture.
  convergence_error_type = error.release().ptr();  // lives as long as the interpreter
  // Exceptions of other types leave this function again through the rethrow, and pybind11 then
  // offers them to the translators registered earlier, its standard ones included.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const aedqds::convergence_error& x) {
      // The instance is built by hand, since setting the error from a message alone would leave no
      // object to attach status to.
      py::object value = py::reinterpret_borrow<py::object>(convergence_error_type)(x.what());
      value.attr("status") = x.info();
      PyErr_SetObject(convergence_error_type, value.ptr());
    }
  });

  // A tuple, so that Python code cannot change the list of names; it is in the order of the method
  // table.
  py::tuple names(method_names().size());
  for (std::size_t i = 0; i < method_names().size(); ++i)
    names[i] = py::str(std::string(method_names()[i].name));
  m.attr("methods") = names;

  // The defaults are written twice, here for the call and in the signature text for help(), and
  // must be changed together. The docstring is a temporary that lasts until the end of the m.def
  // statement; pybind11 makes its own copy before that.
  m.def("svdvals", &svdvals, py::arg("d"), py::arg("e"),
        py::arg("method") = std::string(default_method_name()), py::arg("window") = py::int_(10),
        py::arg("stats") = false, py::arg("threads") = py::none(),
        doc("svdvals(d, e, method=" + method_default +
                ", window=10, stats=False, threads=None)",
            "Singular values of real upper bidiagonal matrices.\n\n"
            "The matrix has diagonal ``d`` and superdiagonal ``e`` (``e[..., i]`` in row\n"
            "i, column i + 1). Stacked as NumPy's linalg stacks: ``d`` of shape\n"
            "``(..., n)`` and ``e`` of shape ``(..., n - 1)`` give ``(..., n)``, each\n"
            "matrix solved on its own, on threads without the GIL, bit for bit as\n"
            "alone. For a dense matrix see ``svdvals_dense``, for matrices of\n"
            "different orders ``svdvals_many``.\n\n"
            "Parameters\n"
            "----------\n"
            "d : array_like, shape (..., n)\n"
            "    The diagonals: real numbers, converted to float64. Negative entries\n"
            "    are allowed (only magnitudes matter).\n"
            "e : array_like, shape (..., n - 1)\n"
            "    The superdiagonals, with d's leading shape; empty when n is 0 or 1.\n" +
                method_param + window_param +
                "stats : bool, optional\n"
                "    Also return the statistics of the run (default False).\n" +
                threads_param +
                "\n"
                "Returns\n"
                "-------\n"
                "values : ndarray of float64, shape (..., n)\n"
                "    The singular values in decreasing order, a new array. Every method\n"
                "    but 'dlasq1' gives each value of at least 1e-290 times the largest\n"
                "    to high relative accuracy (within 1e-11 in the tests), however\n"
                "    small.\n"
                "stats : dict\n"
                "    Only with ``stats=True``: 'iterations', 'divisions',\n"
                "    'divisions_per_n2', 'failed_shift_percent', 'deflated' (values\n"
                "    deflated early), 'windows' (deflation windows), 'rotations',\n"
                "    'seconds' (processor seconds) and 'deflation_seconds'; for a stack\n"
                "    each an array of its leading shape.\n\n"
                "Raises\n"
                "------\n"
                "ValueError\n"
                "    Shapes that do not match, a NaN or infinite entry (named, as in\n"
                "    \"d[17] is NaN\"), a masked array, an unknown method or a bad window.\n"
                "TypeError\n"
                "    Entries that are not real numbers.\n" +
                failure +
                "\n"
                "Examples\n"
                "--------\n"
                ">>> import aedqds\n"
                ">>> aedqds.svdvals([3.0, 2.0, 1.0], [0.0, 0.0])\n"
                "array([3., 2., 1.])\n"
                ">>> aedqds.svdvals([[1.0, -1.0], [2.0, 0.0]], [[1.0], [0.0]])\n"
                "array([[1.61803399, 0.61803399],\n"
                "       [2.        , 0.        ]])\n")
            .c_str());

  // The first three parameters are in SciPy's order, so positional calls written for
  // scipy.linalg.svdvals keep their meaning. The remaining ones come after them for that reason.
  m.def("svdvals_dense", &svdvals_dense, py::arg("a"), py::arg("overwrite_a") = false,
        py::arg("check_finite") = true, py::arg("method") = std::string(default_method_name()),
        py::arg("window") = py::int_(10), py::arg("threads") = py::none(),
        doc("svdvals_dense(a, overwrite_a=False, check_finite=True, method=" + method_default +
                ", window=10, threads=None)",
            "Singular values of dense matrices.\n\n"
            "A drop-in for ``scipy.linalg.svdvals(a, overwrite_a, check_finite)``: each\n"
            "matrix goes LAPACK's way (factored QR first when much taller than wide\n"
            "or wider than tall, reduced to bidiagonal form by the steps of ``dgebrd``,\n"
            "``zgebrd`` for complex ones, whose bidiagonal is real) and the bidiagonal\n"
            "is solved by the chosen method. Stacked as NumPy's linalg stacks, ``(..., M, N)``\n"
            "giving ``(..., min(M, N))``, on threads without the GIL, bit for bit as\n"
            "alone.\n\n"
            "Where it differs from SciPy: float32, float16, complex64 and small\n"
            "integer matrices give float32 values as in SciPy, but are computed in\n"
            "double precision; stacks are taken; object arrays of real numbers are\n"
            "taken; a non-finite matrix is refused with ``check_finite=False`` too\n"
            "(only the entry is not named); and it returns on matrices where\n"
            "SciPy's never does (the order 211 matrix ``hang_matrix()`` in the tests).\n\n"
            "Parameters\n"
            "----------\n"
            "a : array_like, shape (..., M, N)\n"
            "    The matrices: real or complex numbers.\n"
            "overwrite_a : bool, optional\n"
            "    Whether ``a`` may be overwritten (default False); it is used in\n"
            "    place, without a copy, when it is a writable float64 or complex128\n"
            "    array in C order.\n"
            "check_finite : bool, optional\n"
            "    Whether to check for NaN and infinite entries first and name the\n"
            "    first one (default True).\n" +
                method_param + window_param + threads_param +
                "\n"
                "Returns\n"
                "-------\n"
                "values : ndarray, shape (..., min(M, N))\n"
                "    The singular values in decreasing order: float32 for float32,\n"
                "    float16, complex64, bool and 8- and 16-bit integer input, else\n"
                "    float64.\n\n"
                "Raises\n"
                "------\n"
                "ValueError\n"
                "    ``a`` of fewer than two dimensions, a NaN or infinite entry (named,\n"
                "    as in \"a[2, 3] is NaN\"), a masked array, an unknown method or a bad\n"
                "    window.\n"
                "TypeError\n"
                "    Entries that are not numbers.\n" +
                failure +
                "\n"
                "Examples\n"
                "--------\n"
                ">>> import aedqds\n"
                ">>> aedqds.svdvals_dense([[3.0, 0.0], [4.0, 0.0]])\n"
                "array([5., 0.])\n")
            .c_str());

  // pairs has no declared element type, so svdvals_many does the checks itself and can put the
  // index of the failing item in its messages.
  m.def("svdvals_many", &svdvals_many, py::arg("pairs"),
        py::arg("method") = std::string(default_method_name()), py::arg("window") = py::int_(10),
        py::arg("threads") = py::none(),
        doc("svdvals_many(pairs, method=" + method_default + ", window=10, threads=None)",
            "Singular values of many upper bidiagonal matrices of any orders, in\n"
            "parallel.\n\n"
            "Each matrix is solved as by ``svdvals(d, e, method, window)``, with the\n"
            "same results; the matrices are shared out among the threads, which run\n"
            "without the GIL. Matrices of one order are solved faster as a stack by\n"
            "``svdvals``.\n\n"
            "Parameters\n"
            "----------\n"
            "pairs : iterable of (d, e)\n"
            "    The matrices: for each its diagonal and superdiagonal, as for\n"
            "    ``svdvals``.\n" +
                method_param + window_param + threads_param +
                "\n"
                "Returns\n"
                "-------\n"
                "values : list of ndarray\n"
                "    The singular values of each matrix in decreasing order, in the order\n"
                "    of ``pairs``.\n\n"
                "Raises\n"
                "------\n"
                "ValueError, TypeError, aedqds.ConvergenceError, KeyboardInterrupt\n"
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
