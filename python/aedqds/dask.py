"""Stacks of matrices over Dask arrays, on one machine or on a cluster.

``svdvals(d, e)`` and ``svdvals_dense(a)`` take Dask arrays stacked along
leading axes, as ``aedqds.svdvals`` and ``aedqds.svdvals_dense`` take NumPy
arrays, and return Dask arrays of the values, chunked along the leading axes
as the input is: each chunk is one task, which solves its matrices with the
in-process function (bit for bit the same values). The matrix axes are
made one chunk each first.

On the distributed scheduler the tasks run wherever its workers are; every
worker needs aedqds installed::

    from dask.distributed import Client
    client = Client("tcp://scheduler:8786")     # or Client() for this machine
    s = aedqds.dask.svdvals(d, e).compute()     # d: dask array (..., n)
"""

from typing import Optional

import dask.array as da
import numpy as np
import numpy.typing as npt

from . import _core

__all__ = ["svdvals", "svdvals_dense"]


def _svdvals_block(d, e, method, window, threads):
    return _core.svdvals(d, e, method=method, window=window, threads=threads)


def _svdvals_dense_block(a, check_finite, method, window, threads):
    # Not overwritten: a block may be a view of the caller's array.
    return _core.svdvals_dense(a, check_finite=check_finite, method=method, window=window,
                               threads=threads)


def svdvals(d: "da.Array | npt.ArrayLike", e: "da.Array | npt.ArrayLike",
            method: str = "automatic", window: int = 10,
            threads: Optional[int] = 1) -> da.Array:
    """Singular values of a stack of upper bidiagonal matrices, lazily.

    Parameters
    ----------
    d : dask array or array_like, shape (..., n)
        The diagonals; chunks along the leading axes become the tasks.
    e : dask array or array_like, shape (..., n - 1)
        The superdiagonals, rechunked to d's chunks.
    method, window
        As for ``aedqds.svdvals``.
    threads : int or None, optional
        Threads of each task (default 1: the workers' threads run the tasks
        side by side); None for every processor of the worker.

    Returns
    -------
    values : dask array of float64, shape (..., n)
        With d's chunks along the leading axes; ``.compute()`` gives the
        NumPy array ``aedqds.svdvals(d, e)`` would.

    Raises
    ------
    ValueError
        At once for shapes that do not match; entries and methods are
        checked as the tasks run (``compute`` raises as ``aedqds.svdvals``).
    """
    d, e = da.asarray(d), da.asarray(e)
    if d.ndim < 1:
        raise ValueError(f"d must be at least one-dimensional, got shape {d.shape}")
    expected = d.shape[:-1] + (max(d.shape[-1] - 1, 0),)
    if e.shape != expected:
        raise ValueError(f"e has shape {e.shape}, expected {expected} for d of shape {d.shape}")
    d = d.rechunk(d.chunks[:-1] + (d.shape[-1],))
    e = e.rechunk(d.chunks[:-1] + (e.shape[-1],))
    return da.map_blocks(_svdvals_block, d, e, method, window, threads, dtype=np.float64,
                         chunks=d.chunks, meta=np.empty((0,) * d.ndim))


def svdvals_dense(a: "da.Array | npt.ArrayLike", check_finite: bool = True,
                  method: str = "automatic", window: int = 10,
                  threads: Optional[int] = 1) -> da.Array:
    """Singular values of a stack of dense matrices, lazily.

    Parameters
    ----------
    a : dask array or array_like, shape (..., M, N)
        The matrices; chunks along the leading axes become the tasks.
    check_finite, method, window
        As for ``aedqds.svdvals_dense``.
    threads : int or None, optional
        Threads of each task, as for ``svdvals``.

    Returns
    -------
    values : dask array, shape (..., min(M, N))
        float32 or float64 as ``aedqds.svdvals_dense`` types them, with a's
        chunks along the leading axes.

    Raises
    ------
    ValueError
        At once for fewer than two dimensions; the rest as the tasks run.
    """
    a = da.asarray(a)
    if a.ndim < 2:
        raise ValueError(f"a must be at least two-dimensional, got shape {a.shape}")
    k = min(a.shape[-2:])
    a = a.rechunk(a.chunks[:-2] + a.shape[-2:])
    dtype = _core.svdvals_dense(np.zeros((1, 1), a.dtype)).dtype
    return da.map_blocks(_svdvals_dense_block, a, check_finite, method, window, threads,
                         dtype=dtype, drop_axis=a.ndim - 1, chunks=a.chunks[:-2] + ((k,),),
                         meta=np.empty((0,) * (a.ndim - 1), dtype))
