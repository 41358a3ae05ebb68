"""aedqds.svdvals on bidiagonals: against SciPy, LAPACK's dlasq1 and
bisection; input forms, statistics, docstrings."""

import doctest
import os
import subprocess
import time

import numpy as np
import pytest
import scipy.linalg

import aedqds
from conftest import (FAMILIES, OWN_METHODS, bisection, dense, family, random_bidiagonal,
                      rel_diff)


@pytest.mark.parametrize("method", aedqds.methods)
@pytest.mark.parametrize("n", [1, 2, 3, 17, 120, 400])
@pytest.mark.parametrize("kind", ["uniform", "graded"])
def test_agrees_with_scipy_on_the_dense_form(method, n, kind):
    d, e = random_bidiagonal(n, seed=n, kind=kind)
    values = aedqds.svdvals(d, e, method=method)
    assert values.dtype == np.float64 and values.shape == (n,)
    assert np.all(np.diff(values) <= 0), "not in decreasing order"
    assert rel_diff(values, scipy.linalg.svdvals(dense(d, e))) < 1e-13


@pytest.mark.parametrize("mtype", FAMILIES)
def test_families_are_the_benchmarks(mtype, tmp_path):
    # The sweep tool writes the benchmark's own matrices in plain text.
    sweep = os.environ.get("AEDQDS_SWEEP")
    if not sweep:
        pytest.skip("AEDQDS_SWEEP (set by CTest) names the sweep tool")
    for n in (1, 2, 12, 37, 400):
        path = tmp_path / f"{n}.txt"
        subprocess.run([sweep, "--family", str(mtype), "--order", str(n), "--write", str(path)],
                       check=True, capture_output=True, timeout=60)
        written = np.loadtxt(path, ndmin=1)
        d, e = family(mtype, n)
        assert written[0] == n
        assert np.array_equal(written[1:n + 1], d) and np.array_equal(written[n + 1:], e), n


@pytest.mark.parametrize("mtype", FAMILIES)
@pytest.mark.parametrize("n", [1, 2, 11, 12, 37, 400, 1500])
def test_agrees_with_dlasq1_on_the_benchmark_families(mtype, n):
    d, e = family(mtype, n)
    reference = aedqds.svdvals(d, e, method="dlasq1")
    for method in OWN_METHODS:
        assert rel_diff(aedqds.svdvals(d, e, method=method), reference) < 1e-13, method


@pytest.mark.parametrize("method", OWN_METHODS)
def test_agrees_with_bisection_with_window_deflation_at_work(method):
    # Order 2000 runs long enough between resets for windows to deflate.
    d, e = family(-3, 2000)
    values, stats = aedqds.svdvals(d, e, method=method, stats=True)
    assert stats["deflated"] > 0
    assert rel_diff(values, bisection(d, e)) < 0.25 * 2000 * np.finfo(float).eps


@pytest.mark.parametrize("window", [1, 4, 30, np.int64(12), 2**31 - 1, 2**70])
def test_window_bound_keeps_the_values(window):
    # Bounds from 330 up leave no window to deflate; those beyond an int's
    # range act as the largest int.
    d, e = family(7, 660)
    reference = aedqds.svdvals(d, e, method="dlasq1")
    for method in OWN_METHODS:
        values = aedqds.svdvals(d, e, method=method, window=window)
        assert rel_diff(values, reference) < 1e-13
        if window > 330:
            assert np.array_equal(values, aedqds.svdvals(d, e, method=method, window=330))


def test_small_and_special_matrices():
    for method in aedqds.methods:
        empty = aedqds.svdvals([], [], method=method)
        assert empty.dtype == np.float64 and empty.shape == (0,)
        assert aedqds.svdvals([-3.0], [], method=method).tolist() == [3.0]
        # Negative entries: only magnitudes matter.
        assert aedqds.svdvals([3.0, -4.0, 0.0], [0.0, -0.0], method=method).tolist() == [4.0, 3.0, 0.0]
        np.testing.assert_allclose(aedqds.svdvals([1.0, 1.0], [-1.0], method=method),
                                   [(1 + 5**0.5) / 2, (5**0.5 - 1) / 2], rtol=1e-15)
        zeros = aedqds.svdvals(np.zeros(5), np.zeros(4), method=method)
        assert zeros.tolist() == [0.0] * 5


@pytest.mark.parametrize("scale", [1e-300, 1e-150, 1e150, 1e300])
def test_extreme_scales(scale):
    d, e = random_bidiagonal(60, seed=3)
    expected = aedqds.svdvals(d, e, method="dlasq1")
    for method in aedqds.methods:
        assert rel_diff(aedqds.svdvals(d * scale, e * scale, method=method) / scale, expected) < 1e-13


def test_any_array_like_of_real_numbers():
    d, e = random_bidiagonal(50, seed=5)
    expected = aedqds.svdvals(d, e)
    strided = np.zeros((2, 100))
    strided[0, ::2] = d
    strided[1, :98:2] = e
    forms = [
        (d.tolist(), e.tolist()),                              # lists
        (tuple(d), tuple(e)),                                  # tuples
        (strided[0, ::2], strided[1, :98:2]),                  # strided views
        (d.astype(np.float32).astype(np.float64), e.astype(np.float32)),  # float32
        (np.asarray(d, dtype=object), e),                      # Python floats in an object array
        (d.astype(">f8"), e.astype(">f8")),                    # big-endian float64
    ]
    for fd, fe in forms:
        values = aedqds.svdvals(fd, fe)
        assert rel_diff(values, aedqds.svdvals(np.asarray(fd, dtype=float), np.asarray(fe, dtype=float))) == 0
    assert np.array_equal(aedqds.svdvals(strided[0, ::2], strided[1, :98:2]), expected)
    assert aedqds.svdvals(np.array([3, 1], dtype=np.int32), [True]).tolist() == pytest.approx(
        aedqds.svdvals([3.0, 1.0], [1.0]).tolist(), rel=0)


def test_result_is_a_new_array_each_call():
    d, e = random_bidiagonal(10, seed=1)
    a, b = aedqds.svdvals(d, e), aedqds.svdvals(d, e)
    assert a.flags.writeable and a.flags.c_contiguous
    a[0] = -1.0
    assert b[0] != -1.0 and not np.shares_memory(a, d)


def test_statistics():
    d, e = family(-3, 1000)
    for method in aedqds.methods:
        start = time.monotonic()
        values, stats = aedqds.svdvals(d, e, method=method, stats=True)
        wall = time.monotonic() - start
        assert np.array_equal(values, aedqds.svdvals(d, e, method=method))
        assert set(stats) == {"iterations", "divisions", "divisions_per_n2",
                              "failed_shift_percent", "deflated", "windows", "rotations",
                              "seconds", "deflation_seconds"}
        for key in ("iterations", "divisions", "deflated", "windows", "rotations"):
            assert isinstance(stats[key], int) and stats[key] >= 0, key
        assert stats["iterations"] > 0 and stats["divisions"] > 0
        assert stats["divisions_per_n2"] == pytest.approx(stats["divisions"] / 1000**2)
        assert 0 <= stats["failed_shift_percent"] <= 100
        # Window time is elapsed time: on a busy machine it may pass the
        # processor time, never the call's.
        assert 0 <= stats["deflation_seconds"] <= wall
        if method == "dlasq1":
            assert stats["deflated"] == stats["windows"] == stats["rotations"] == 0


def test_automatic_is_the_default_and_decides_from_the_matrix_only():
    # The default of every function; the window bound is not read; the same
    # matrix gives the same values and counts; on the benchmark matrix its
    # windows deflate nearly every value in a fraction of dlasq1's divisions.
    assert "automatic" in aedqds.methods
    d, e = family(-3, 3000)
    values, stats = aedqds.svdvals(d, e, method="automatic", stats=True)
    assert np.array_equal(aedqds.svdvals(d, e), values)
    assert np.array_equal(aedqds.svdvals(d, e, method="automatic", window=3), values)
    assert np.array_equal(aedqds.svdvals_many([(d, e)] * 2, threads=2)[1], values)
    again = aedqds.svdvals(d, e, method="automatic", stats=True)[1]
    for key in ("iterations", "divisions", "deflated", "windows", "rotations"):
        assert again[key] == stats[key], key
    reference, ref_stats = aedqds.svdvals(d, e, method="dlasq1", stats=True)
    assert rel_diff(values, reference) < 1e-13
    assert stats["deflated"] > 2000
    assert stats["divisions"] < ref_stats["divisions"] / 10
    a = np.random.default_rng(3).standard_normal((60, 40))
    assert np.array_equal(aedqds.svdvals_dense(a), aedqds.svdvals_dense(a, method="automatic"))


def test_docstrings_read_well_and_their_examples_hold():
    for f in (aedqds.svdvals, aedqds.svdvals_dense, aedqds.svdvals_many):
        text = f.__doc__
        for section in ("Parameters", "Returns", "Raises", "Examples"):
            assert section + "\n" in text, (f.__name__, section)
        for method in aedqds.methods:
            assert f"'{method}'" in text
    assert "svdvals_many" in aedqds.__doc__
    import inspect
    assert str(inspect.signature(aedqds.svdvals)) == \
        "(d, e, method='automatic', window=10, stats=False, threads=None)"
    assert str(inspect.signature(aedqds.svdvals_dense)).startswith(
        "(a, overwrite_a=False, check_finite=True, method='automatic'")
    failures, tried = doctest.testmod(aedqds._core, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried >= 4 and failures == 0
