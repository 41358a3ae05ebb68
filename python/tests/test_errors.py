"""Errors as Python callers expect them, inputs never modified, nothing
printed."""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

import aedqds
from conftest import random_bidiagonal

NAN, INF = float("nan"), float("inf")

BIDIAGONAL_ERRORS = [
    # (d, e, keywords, exception, message pattern)
    ([1.0, 2.0], [1.0, 2.0], {}, ValueError, r"e has 2 entries, expected 1"),
    ([1.0, 2.0], [], {}, ValueError, r"e has 0 entries, expected 1"),
    ([], [1.0], {}, ValueError, r"e has 1 entr"),
    ([1.0, 2.0], [[1.0]], {}, ValueError, r"e must be one-dimensional"),
    ([[1.0, 2.0], [3.0]], [1.0], {}, ValueError, r"^d is not an array of numbers"),
    ([1.0, NAN, 3.0], [1.0, 1.0], {}, ValueError, r"^d\[1\] is NaN"),
    ([1.0, 2.0, 3.0], [1.0, -INF], {}, ValueError, r"^e\[1\] is infinite"),
    ([INF], [], {}, ValueError, r"^d\[0\] is infinite"),
    (["1", "2"], ["1"], {}, TypeError, r"d must hold real numbers, not <U1"),
    ([1 + 2j, 1.0], [0.0], {}, TypeError, r"d must be real, not complex"),
    ([1.0, None], [0.0], {}, TypeError, r"d\[1\] is None, not a real number"),
    ([1.0, 2.0], [object()], {}, TypeError, r"e\[0\] is <object"),
    (None, [], {}, TypeError, r"d is None, not a real number"),
    ([1.0, 2.0], [1.0], {"method": "aggdef1_dqds"}, ValueError,
     re.escape("method 'aggdef1_dqds' is not one of " +
               ", ".join(f"'{m}'" for m in aedqds.methods))),
    ([1.0, 2.0], [1.0], {"method": 3}, TypeError, r""),
    ([1.0, 2.0], [1.0], {"window": 0}, ValueError, r"window must be at least 1, got 0"),
    ([1.0, 2.0], [1.0], {"window": "10"}, TypeError, r"window must be an integer, not str"),
    ([1.0, 2.0], [1.0], {"window": 2.0}, TypeError, r"window must be an integer, not float"),
    ([1.0, 2.0], [1.0], {"window": True}, TypeError, r"window must be an integer, not bool"),
    ([1.0, 2.0], [1.0], {"window": -2**70}, ValueError, r"window must be at least 1, got -1180"),
    ([10**400, 1.0], [0.0], {}, ValueError, r"^d\[0\] is infinite as a float64 \(1000000000"),
]


STACK_ERRORS = [
    (1.0, [], ValueError, r"d must be at least one-dimensional, got shape \(\)"),
    ([[1.0, 2.0]], [1.0], ValueError, r"e must be two-dimensional, got shape \(1,\)"),
    (np.ones((3, 4, 5)), np.ones((3, 4, 5)), ValueError,
     r"^e has shape \(3, 4, 5\), expected \(3, 4, 4\) for d of shape \(3, 4, 5\)"),
    (np.ones((2, 3)), np.ones((3, 2)), ValueError, r"^e has shape \(3, 2\), expected \(2, 2\)"),
    (np.ones((2, 0)), np.ones((2, 1)), ValueError, r"^e has shape \(2, 1\), expected \(2, 0\)"),
    ([[1.0, 2.0], [3.0, NAN]], [[0.0], [1.0]], ValueError, r"^d\[1, 1\] is NaN"),
    ([[1.0, 2.0], [3.0, 4.0]], [[0.0], [-INF]], ValueError, r"^e\[1, 0\] is infinite"),
    (np.ma.masked_array([1.0, 2.0]), [0.0], ValueError, r"^d: masked arrays are not supported"),
]


@pytest.mark.parametrize("d, e, error, pattern", STACK_ERRORS)
def test_stack_shape_errors(d, e, error, pattern):
    with pytest.raises(error, match=pattern):
        aedqds.svdvals(d, e)


@pytest.mark.parametrize("d, pattern", [([[1.0, 2.0]], r"d must be one-dimensional, got shape \(1, 2\)"),
                                        (1.0, r"d must be one-dimensional, got shape \(\)")])
def test_svdvals_many_takes_single_matrices(d, pattern):
    with pytest.raises(ValueError, match=r"^pairs\[0\]: " + pattern):
        aedqds.svdvals_many([(d, [1.0])])


@pytest.mark.parametrize("d, e, kw, error, pattern", BIDIAGONAL_ERRORS)
def test_svdvals_errors(d, e, kw, error, pattern):
    with pytest.raises(error, match=pattern):
        aedqds.svdvals(d, e, **kw)


@pytest.mark.parametrize("d, e, kw, error, pattern", BIDIAGONAL_ERRORS)
def test_svdvals_many_errors_name_the_pair(d, e, kw, error, pattern):
    good = ([1.0, 2.0], [0.5])
    pattern = pattern.lstrip("^")
    if "method" in kw or "window" in kw:  # arguments of the call, not of a pair
        with pytest.raises(error, match=pattern):
            aedqds.svdvals_many([good, (d, e)], **kw)
    else:
        with pytest.raises(error, match=r"^pairs\[1\]: " + pattern):
            aedqds.svdvals_many([good, (d, e), good], threads=2)


DENSE_ERRORS = [
    ([1.0, 2.0], ValueError, r"a must be at least two-dimensional, got shape \(2,\)"),
    ([[1.0, 2.0], [3.0, NAN]], ValueError, r"^a\[1, 1\] is NaN"),
    ([[1.0, -INF, 3.0]], ValueError, r"^a\[0, 1\] is infinite"),
    (np.where(np.arange(12).reshape(2, 3, 2) == 7, complex(1, NAN), 1j), ValueError,
     r"^a\[1, 0, 1\] is NaN"),
    ([[1.0, complex(0, INF)]], ValueError, r"^a\[0, 1\] is infinite"),
    ([["1", "2"]], TypeError, r"a must hold numbers, not <U1"),
    ([[1.0, 2.0], [3.0, None]], TypeError, r"a\[1, 1\] is None"),
    (np.ma.masked_array(np.eye(2), mask=np.eye(2)), ValueError,
     r"^a: masked arrays are not supported"),
]


@pytest.mark.parametrize("a, error, pattern", DENSE_ERRORS)
def test_svdvals_dense_errors(a, error, pattern):
    with pytest.raises(error, match=pattern):
        aedqds.svdvals_dense(a)
    with pytest.raises(ValueError, match="method 'lapack'"):
        aedqds.svdvals_dense(np.eye(2), method="lapack")


MANY_ERRORS = [
    ({"pairs": 5}, TypeError, r"pairs must be an iterable of \(d, e\) pairs, not int"),
    ({"pairs": [([1.0], [])] * 2 + [([1.0],)]}, ValueError,
     r"pairs\[2\]: a \(d, e\) pair has 2 items, not 1"),
    ({"pairs": [([1.0], []), 7]}, TypeError, r"pairs\[1\]: not a \(d, e\) pair but int"),
    ({"pairs": ["de"]}, TypeError, r"pairs\[0\]: not a \(d, e\) pair but str"),
    ({"pairs": [], "threads": 0}, ValueError, r"threads must be at least 1, got 0"),
    ({"pairs": [], "threads": -3}, ValueError, r"threads must be at least 1, got -3"),
    ({"pairs": [], "threads": -2**70}, ValueError, r"threads must be at least 1, got -1180"),
    ({"pairs": [], "threads": 1.5}, TypeError, r"threads must be an integer or None, not float"),
    ({"pairs": [], "threads": True}, TypeError, r"threads must be an integer or None, not bool"),
    ({"pairs": [], "threads": np.True_}, TypeError, r"threads must be an integer or None, not bool_"),
]


@pytest.mark.parametrize("kw, error, pattern", MANY_ERRORS)
def test_svdvals_many_argument_errors(kw, error, pattern):
    with pytest.raises(error, match=pattern):
        aedqds.svdvals_many(**kw)


def test_first_failing_pair_in_input_order_is_reported():
    pairs = [random_bidiagonal(300, seed=s) for s in range(40)]
    for bad in (31, 7, 19):
        d = pairs[bad][0].copy()
        d[5] = NAN
        pairs[bad] = (d, pairs[bad][1])
    for _ in range(5):
        with pytest.raises(ValueError, match=r"^pairs\[7\]: d\[5\] is NaN"):
            aedqds.svdvals_many(pairs, threads=4)


# Run with a dlasq4_ preloaded that chooses no shift, on a matrix whose
# singular values agree to five digits: every call runs into the step limit.
# (61 rows: blocks of up to 60 take the library's own shift.) Prints one line
# per call: kind, status, message.
STALLED_CHILD = """
import numpy as np, aedqds
d = [-1.0 if i % 3 == 1 else 1.0 for i in range(61)]
e = [1e-5 if i % 2 == 0 else -1e-5 for i in range(1, 61)]
calls = {
    "svdvals": lambda m: aedqds.svdvals(d, e, method=m),
    "svdvals_dense": lambda m: aedqds.svdvals_dense(np.diag(d) + np.diag(e, 1), method=m),
    "svdvals_many": lambda m: aedqds.svdvals_many([([1.0], []), (d, e)], method=m, threads=2),
}
for m in aedqds.methods:
    for name, call in calls.items():
        try:
            call(m)
            print(m, name, "no error")
        except aedqds.ConvergenceError as x:
            print(m, name, type(x).__mro__[1].__name__, x.status, x, sep="|")
"""


def test_convergence_error_carries_the_status():
    assert issubclass(aedqds.ConvergenceError, RuntimeError)
    assert "status" in aedqds.ConvergenceError.__doc__
    stall = os.environ.get("AEDQDS_NO_SHIFT")
    if not stall:
        pytest.skip("AEDQDS_NO_SHIFT (set by CTest) names the shiftless dlasq4_")
    out = subprocess.run([sys.executable, "-c", STALLED_CHILD], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, LD_PRELOAD=stall))
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert len(lines) == 3 * len(aedqds.methods), out.stdout
    message = "singular_values: the iteration failed: a block did not converge within its " \
              "step limit (status 2)"
    for line in lines:
        method, call, base, status, text = line.split("|")
        assert (base, status) == ("RuntimeError", "2"), line
        assert text == ("pairs[1]: " if call == "svdvals_many" else "") + message, line


def frozen(x):
    """A read-only float64 array: the fast path that converts nothing."""
    x = np.array(x, dtype=np.float64)
    x.flags.writeable = False
    return x


def test_inputs_are_never_modified():
    d, e = random_bidiagonal(500, seed=9)
    a = np.random.default_rng(9).standard_normal((40, 30))
    d_bad = d.copy()
    d_bad[-1] = NAN
    inputs = [d, e, a, d_bad]
    copies = [x.copy() for x in inputs]
    for method in aedqds.methods:
        aedqds.svdvals(d, e, method=method)
        aedqds.svdvals(d, e, method=method, stats=True)
        aedqds.svdvals_dense(a, method=method)
        aedqds.svdvals_dense(a.T, method=method)
        aedqds.svdvals_many([(d, e), (d[:100], e[:99])], method=method, threads=2)
        with pytest.raises(ValueError):
            aedqds.svdvals(d_bad, e, method=method)
        with pytest.raises(ValueError):
            aedqds.svdvals_many([(d, e), (d_bad, e)], method=method)
    for x, c in zip(inputs, copies):
        assert np.array_equal(x, c, equal_nan=True)
    # Read-only arrays are accepted as they are.
    ro = [frozen(d), frozen(e)]
    assert np.array_equal(aedqds.svdvals(*ro), aedqds.svdvals(d, e))
    assert np.array_equal(aedqds.svdvals_many([tuple(ro)])[0], aedqds.svdvals(d, e))
    assert np.array_equal(aedqds.svdvals_dense(frozen(a)), aedqds.svdvals_dense(a))


def test_nothing_is_printed(capfd):
    d, e = random_bidiagonal(2000, seed=1)
    for method in aedqds.methods:
        aedqds.svdvals(d, e, method=method, stats=True)
        aedqds.svdvals_dense(np.diag(d[:200]) + np.diag(e[:199], 1), method=method)
        aedqds.svdvals_many([(d, e)] * 3, method=method, threads=3)
    out, err = capfd.readouterr()
    assert out == "" and err == ""
