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


# SciPy's keywords and dtypes: the values' dtype as SciPy's, computed in
# double precision; complex matrices through zgebrd.
DTYPES = [np.float16, np.float32, np.float64, np.longdouble, np.complex64, np.complex128,
          np.int8, np.uint8, np.int16, np.int32, np.int64, np.bool_]


@pytest.mark.parametrize("dtype", DTYPES)
def test_dtypes_as_scipy_types_them(dtype):
    rng = np.random.default_rng(8)
    a = rng.standard_normal((25, 18)) * 4
    if np.issubdtype(dtype, np.complexfloating):
        a = a + 1j * rng.standard_normal((25, 18)) * 4
    a = a.astype(dtype) if dtype != np.bool_ else a > 0
    values = aedqds.svdvals_dense(a)
    expected = scipy.linalg.svdvals(a)
    assert values.dtype == expected.dtype and values.shape == (18,)
    # Computed in double: as SciPy's values of the matrix in double precision.
    exact = scipy.linalg.svdvals(a.astype(np.complex128 if np.iscomplexobj(a) else np.float64))
    assert rel_diff(values, exact.astype(values.dtype)) < (1e-6 if values.dtype == np.float32
                                                            else 1e-13)


def test_complex_matrices_and_their_real_form():
    # The values of A = B + iC are those of [[B, -C], [C, B]], each twice.
    rng = np.random.default_rng(12)
    for shape in [(1, 1), (3, 7), (40, 40), (61, 30)]:
        b, c = rng.standard_normal(shape), rng.standard_normal(shape)
        values = aedqds.svdvals_dense(b + 1j * c)
        real_form = aedqds.svdvals_dense(np.block([[b, -c], [c, b]]))
        assert rel_diff(values, real_form[::2]) < 1e-13
        assert rel_diff(values, scipy.linalg.svdvals(b + 1j * c)) < 1e-13


def test_overwrite_a_and_check_finite_as_scipy_means_them():
    rng = np.random.default_rng(13)
    a = rng.standard_normal((30, 20))
    expected = aedqds.svdvals_dense(a)
    keep = a.copy()
    assert np.array_equal(aedqds.svdvals_dense(a, overwrite_a=False, check_finite=False), expected)
    assert np.array_equal(a, keep)
    # In place when a is a float64 array in C order it may overwrite, else a copy.
    assert np.array_equal(aedqds.svdvals_dense(a, True, True), expected)
    assert not np.array_equal(a, keep)
    unaligned = np.zeros(keep.nbytes + 1, np.uint8)[1:].view(np.float64).reshape(keep.shape)
    unaligned[...] = keep
    assert not unaligned.flags.aligned
    for other in (np.asfortranarray(keep), keep.astype(np.float32), keep[:, ::-1], unaligned):
        copy = other.copy()
        assert rel_diff(aedqds.svdvals_dense(other, overwrite_a=True), expected) < 1e-6
        assert np.array_equal(other, copy)
    frozen = keep.copy()
    frozen.flags.writeable = False
    assert np.array_equal(aedqds.svdvals_dense(frozen, overwrite_a=True), expected)
    # Without the check a non-finite matrix is still refused, the entry unnamed.
    bad = keep.copy()
    bad[3, 4] = np.inf
    with pytest.raises(ValueError, match=r"^a\[3, 4\] is infinite"):
        aedqds.svdvals_dense(bad)
    with pytest.raises(ValueError, match="^a has NaN or infinite entries"):
        aedqds.svdvals_dense(bad, check_finite=False)
