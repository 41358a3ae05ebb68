"""Matrices the Python tests share: the benchmark families, seeded random
bidiagonals, the matrix on which LAPACK's dlasq1 never returns, and an
independent answer by bisection."""

import numpy as np
import pytest
import scipy.linalg

import aedqds

OWN_METHODS = [m for m in aedqds.methods if m != "dlasq1"]


def family(mtype, n):
    """The benchmark's test matrix family mtype of order n as (d, e)."""
    q = np.zeros(n + 1)  # 1-based, as the families are defined
    e = np.zeros(n + 1)
    i = np.arange(1, n + 1)
    if mtype == 2:
        q[1:], e[1:] = 1.0, 2.0
    elif mtype == 3:
        q[1:] = n - i + 1
        e[1:] = q[1:] / 5.0
    elif mtype == -3:
        q[1:] = n - i + 1
        e[1:] = 1.0
    elif mtype == 4:
        h = (n + 1) // 2
        q[1:h + 1] = i[:h]
        q[h + 1:] = n - i[h:]
        e[1:n] = q[1:n] / 5.0
    elif mtype == -6:
        q[1:] = n - i // 2
        q[1:2 * (n // 2):2] = np.arange(1, n // 2 + 1)
        e[1:] = (n - i) // 5
    elif mtype == 6:
        q[1:2 * (n // 2):2] = n - np.arange(1, n // 2 + 1) + 1
        q[2:2 * (n // 2) + 1:2] = np.arange(1, n // 2 + 1)
        e[1:n] = (n - i[:-1]) // 5
    elif mtype == 7:  # blocks 1 11 21 31 41 51 41 31 21 11 1, weak links
        block = [1, 11, 21, 31, 41, 51, 41, 31, 21, 11, 1]
        for j in range(n // 11):
            q[11 * j + 1:11 * j + 12] = block
            e[11 * j + 1:11 * j + 12] = 1.0
            e[11 * j + 11] = float(np.float32(1e-4))
    elif mtype == 8:  # graded down to 1e-20
        q[n] = float(np.float32(1e-20))
        for j in range(n - 1, 0, -1):
            q[j] = q[j + 1] * float(np.float32(1.01))
            e[j] = q[j]
    else:
        raise ValueError(f"no family {mtype}")
    return q[1:], e[1:n]


FAMILIES = [2, 3, -3, 4, -6, 6, 7, 8]


def random_bidiagonal(n, seed, kind="uniform"):
    rng = np.random.default_rng(seed)
    if kind == "uniform":
        return rng.uniform(-1, 1, n), rng.uniform(-1, 1, max(n - 1, 0))
    if kind == "graded":  # falls by ten orders of magnitude down the diagonal
        g = 10.0 ** (-10.0 * np.arange(n) / max(n, 1))
        return g * rng.uniform(1, 2, n), g[:-1] * rng.uniform(1, 2, max(n - 1, 0))
    raise ValueError(kind)


def dense(d, e):
    """The upper bidiagonal with diagonal d and superdiagonal e as a dense matrix."""
    return np.diag(d) + np.diag(e, 1)


def hang_matrix():
    """Order 211: LAPACK's dlasq1 (and so numpy's and SciPy's dense SVDs, which
    end in it) never returns on this matrix."""
    n = 211
    d = np.full(n, 2.0**-37)
    d[5::7] = 6.0
    e = np.full(n - 1, 2.0**-37)
    e[6::7] = 2.0**-64
    return d, e


def bisection(d, e):
    """Singular values of the bidiagonal by bisection on its Golub-Kahan form
    (zero diagonal, d and e interleaved beside it), to high relative accuracy."""
    n = len(d)
    off = np.zeros(max(2 * n - 1, 0))
    off[0::2], off[1::2] = np.abs(d), np.abs(e)
    w = scipy.linalg.eigh_tridiagonal(np.zeros(2 * n), off, eigvals_only=True,
                                      select="i", select_range=(n, 2 * n - 1),
                                      lapack_driver="stebz", tol=np.finfo(float).tiny)
    return np.sort(w)[::-1]


def rel_diff(x, y):
    """Largest relative difference of two value lists; exact zeros must match."""
    x, y = np.asarray(x), np.asarray(y)
    assert x.shape == y.shape
    scale = np.maximum(np.abs(x), np.abs(y))
    return float(np.max(np.abs(x - y) / np.where(scale > 0, scale, 1.0), initial=0.0))


@pytest.fixture
def hang():
    return hang_matrix()
