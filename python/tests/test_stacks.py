"""Stacks as NumPy's linalg takes them: (..., n) with (..., n - 1) for
svdvals, (..., M, N) for svdvals_dense; each matrix bit for bit as alone,
on any number of threads."""

import itertools
import os
import subprocess
import sys

import numpy as np
import pytest

import aedqds
from conftest import family, random_bidiagonal


@pytest.mark.parametrize("method", aedqds.methods)
def test_bidiagonal_stacks_equal_one_matrix_at_a_time(method):
    rng = np.random.default_rng(3)
    for lead, n in [((), 40), ((5,), 300), ((3, 4), 60), ((2, 0), 5), ((4,), 1), ((3,), 0),
                    ((2, 1, 3), 17)]:
        d = rng.standard_normal(lead + (n,))
        e = rng.standard_normal(lead + (max(n - 1, 0),))
        for threads in (1, 3, None):
            values = aedqds.svdvals(d, e, method=method, threads=threads)
            assert values.shape == d.shape and values.dtype == np.float64
            for i in itertools.product(*map(range, lead)):
                assert np.array_equal(values[i], aedqds.svdvals(d[i], e[i], method=method))


def test_bidiagonal_stacks_from_lists_views_and_with_statistics():
    d, e = family(-3, 500)
    stack = [list(d), list(-d)], [list(e), list(e)]
    values = aedqds.svdvals(*stack)
    assert np.array_equal(values[0], values[1]) and np.array_equal(values[0], aedqds.svdvals(d, e))
    # Views that are not contiguous: the rows of a larger array.
    big_d, big_e = np.tile(d, (6, 1)), np.tile(e, (6, 1))
    assert np.array_equal(aedqds.svdvals(big_d[::2], big_e[::2]), np.tile(values[0], (3, 1)))
    values, stats = aedqds.svdvals(big_d.reshape(2, 3, 500), big_e.reshape(2, 3, 499), stats=True)
    one = aedqds.svdvals(d, e, stats=True)[1]
    for key in ("iterations", "divisions", "deflated", "windows"):
        assert stats[key].shape == (2, 3) and np.all(stats[key] == one[key]), key


def test_dense_stacks_equal_one_matrix_at_a_time():
    rng = np.random.default_rng(4)
    for shape in [(3, 20, 30), (2, 2, 31, 17), (4, 1, 1), (0, 5, 5), (3, 0, 4), (2, 6, 0)]:
        for a in (rng.standard_normal(shape), rng.standard_normal(shape) * (1 + 2j)):
            for threads in (1, 4):
                values = aedqds.svdvals_dense(a, threads=threads)
                assert values.shape == shape[:-2] + (min(shape[-2:]),)
                for i in itertools.product(*map(range, shape[:-2])):
                    assert np.array_equal(values[i], aedqds.svdvals_dense(a[i]))
    single = rng.standard_normal((3, 8, 5)).astype(np.float32)
    assert aedqds.svdvals_dense(single).dtype == np.float32


def test_stack_errors_name_the_matrix():
    d, e = random_bidiagonal(50, seed=1)
    d = np.stack([d, d, d])
    e = np.stack([e, e, e])
    a = np.ones((2, 3, 4, 4))
    a[1, 2, 0, 1] = np.nan
    with pytest.raises(ValueError, match=r"^matrix \(1, 2\): a has NaN or infinite entries"):
        aedqds.svdvals_dense(a, check_finite=False, threads=2)
    with pytest.raises(ValueError, match="method 'x' is not"):
        aedqds.svdvals(d, e, method="x")


def test_threads_beyond_the_processors_are_not_started():
    # 10**5 threads asked for under a 2 GiB address-space limit: their stacks
    # alone would need far more, and only as many as make sense start.
    child = """
import resource, sys, numpy as np, aedqds
sys.path.insert(0, sys.argv[1])
from conftest import family
resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
d, e = family(2, 300)
values = aedqds.svdvals(np.tile(d, (64, 1)), np.tile(e, (64, 1)), threads=10**5)
assert np.array_equal(values[-1], aedqds.svdvals(d, e))
assert np.array_equal(aedqds.svdvals_many([(d, e)] * 64, threads=10**5)[-1], values[0])
assert aedqds.svdvals_dense(np.ones((64, 9, 9)), threads=10**5).shape == (64, 9)
print("ok")
"""
    out = subprocess.run([sys.executable, "-c", child, os.path.dirname(__file__)],
                         capture_output=True, text=True, timeout=120)
    assert out.returncode == 0 and out.stdout == "ok\n", out.stderr
