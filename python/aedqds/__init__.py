"""Singular values of real bidiagonal and dense matrices by dqds with
aggressive early deflation.

svdvals(d, e)       -- upper bidiagonal matrices (stacked: d (..., n), e (..., n - 1))
svdvals_dense(a)    -- dense matrices (..., M, N), like scipy.linalg.svdvals
svdvals_many(pairs) -- bidiagonal matrices of different orders, on all cores

aedqds.dask spreads stacks over a Dask cluster. The method names are in
``aedqds.methods``; inputs are never modified (but for svdvals_dense with
``overwrite_a=True``).
"""

from ._core import (ConvergenceError, __version__, methods, svdvals, svdvals_dense,
                    svdvals_many)

__all__ = ["ConvergenceError", "__version__", "methods", "svdvals", "svdvals_dense",
           "svdvals_many"]
