"""aedqds.svdvals_dense: against SciPy on dense matrices of several shapes,
and on the matrix whose dense SVD in LAPACK never returns."""

import io
import os
import subprocess
import sys

import numpy as np
import pytest
import scipy.linalg

import aedqds
from conftest import OWN_METHODS, bisection, dense, rel_diff

SHAPES = [(1, 1), (1, 7), (7, 1), (2, 2), (30, 30), (50, 20), (20, 50), (200, 150),
          (150, 200), (301, 300)]


@pytest.mark.parametrize("method", aedqds.methods)
@pytest.mark.parametrize("shape", SHAPES)
def test_agrees_with_scipy_on_random_matrices(method, shape):
    a = np.random.default_rng(sum(shape)).standard_normal(shape)
    values = aedqds.svdvals_dense(a, method=method)
    assert values.dtype == np.float64 and values.shape == (min(shape),)
    assert rel_diff(values, scipy.linalg.svdvals(a)) < 1e-13


@pytest.mark.parametrize("shape", [(40, 40), (60, 25), (25, 60)])
def test_rank_deficient_and_graded_matrices(shape):
    rng = np.random.default_rng(11)
    m, n = shape
    k = min(shape) // 2
    low_rank = rng.standard_normal((m, k)) @ rng.standard_normal((k, n))
    values = aedqds.svdvals_dense(low_rank)
    expected = scipy.linalg.svdvals(low_rank)
    assert rel_diff(values[:k], expected[:k]) < 1e-13
    # The zero values come out at the level of rounding, as in SciPy.
    assert np.all(values[k:] < 1e-13 * values[0])
    # Columns scaled over 12 orders of magnitude: agreement relative to the norm.
    graded = rng.standard_normal(shape) * np.logspace(0, -12, n)
    assert np.max(np.abs(aedqds.svdvals_dense(graded) - scipy.linalg.svdvals(graded))) < \
        1e-14 * np.linalg.norm(graded, 2)


def test_transposes_and_special_matrices():
    a = np.random.default_rng(2).standard_normal((33, 21))
    assert rel_diff(aedqds.svdvals_dense(a), aedqds.svdvals_dense(a.T)) < 1e-14
    assert rel_diff(aedqds.svdvals_dense(np.asfortranarray(a)), aedqds.svdvals_dense(a)) == 0
    assert aedqds.svdvals_dense(np.zeros((4, 3))).tolist() == [0.0] * 3
    assert aedqds.svdvals_dense([[3, 0], [4, 0]]).tolist() == pytest.approx([5.0, 0.0], rel=1e-15)
    np.testing.assert_allclose(aedqds.svdvals_dense(np.diag([1.0, -7.0, 2.0])), [7.0, 2.0, 1.0],
                               rtol=1e-15)
    for shape in [(0, 0), (0, 5), (5, 0)]:
        empty = aedqds.svdvals_dense(np.zeros(shape))
        assert empty.shape == (0,) and empty.dtype == np.float64


@pytest.mark.parametrize("scale", [1e-305, 1e-160, 1e160, 1e305])
def test_extreme_scales_neither_overflow_nor_underflow(scale):
    a = np.random.default_rng(4).standard_normal((30, 20))
    expected = scipy.linalg.svdvals(a)
    assert rel_diff(aedqds.svdvals_dense(a * scale) / scale, expected) < 1e-13


# The child reads a matrix in .npy form on standard input and saves the
# values of svdvals_dense (or of svdvals on its two diagonals) to a file.
CHILD = """
import io, sys, numpy as np, aedqds
a = np.load(io.BytesIO(sys.stdin.buffer.read()))
method, form, out = sys.argv[1:]
v = aedqds.svdvals_dense(a, method=method) if form == 'dense' else \
    aedqds.svdvals(np.diag(a).copy(), np.diag(a, 1).copy(), method=method)
np.save(out, v)
"""


def run_child(a, method, form, path, timeout=120):
    data = io.BytesIO()
    np.save(data, a)
    out = subprocess.run([sys.executable, "-c", CHILD, method, form, str(path)],
                         input=data.getvalue(), capture_output=True, timeout=timeout,
                         env=dict(os.environ))
    assert out.returncode == 0, out.stderr.decode()
    return np.load(path)


@pytest.mark.parametrize("method", OWN_METHODS)
@pytest.mark.parametrize("form", ["dense", "bidiagonal"])
def test_hang_matrix_returns(hang, method, form, tmp_path):
    # numpy.linalg.svd, scipy.linalg.svdvals and dlasq1 never return on it;
    # a hang here fails the test by its timeout instead of stopping the suite.
    d, e = hang
    values = run_child(dense(d, e), method, form, tmp_path / "values.npy")
    expected = bisection(d, e)
    assert values.shape == (211,)
    if form == "bidiagonal":  # the bidiagonal itself: high relative accuracy
        assert rel_diff(values, expected) < 1e-13
    else:  # through the reduction: accurate relative to the norm
        assert np.max(np.abs(values - expected)) < 1e-13 * expected[0]
