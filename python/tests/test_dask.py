"""aedqds.dask: lazy stacks whose values equal the in-process ones bit for
bit, on the threaded scheduler and on a local cluster of worker processes."""

import numpy as np
import pytest

import aedqds
from conftest import hang_matrix

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("dask.distributed")
import aedqds.dask  # noqa: E402


def stacks():
    rng = np.random.default_rng(5)
    d, e = rng.standard_normal((6, 4, 120)), rng.standard_normal((6, 4, 119))
    a = rng.standard_normal((5, 2, 30, 20)) + 1j * rng.standard_normal((5, 2, 30, 20))
    return d, e, a


def lazy(d, e, a):
    # Chunks along the matrix axes too: they are made whole.
    return (aedqds.dask.svdvals(da.from_array(d, chunks=(2, 3, 50)),
                                da.from_array(e, chunks=(4, 4, 119)), method="aggdef2-dqd"),
            aedqds.dask.svdvals_dense(da.from_array(a, chunks=(2, 1, 30, 20))),
            aedqds.dask.svdvals_dense(da.from_array(a.real.astype(np.float32), chunks=(3, 2, 10, 20))))


def expected(d, e, a):
    return (aedqds.svdvals(d, e, method="aggdef2-dqd"), aedqds.svdvals_dense(a),
            aedqds.svdvals_dense(a.real.astype(np.float32)))


def check(results, reference):
    for got, want in zip(results, reference):
        assert got.dtype == want.dtype and got.shape == want.shape
        assert np.array_equal(got, want)


def test_lazy_stacks_on_the_threaded_scheduler():
    d, e, a = stacks()
    values, dense, single = lazy(d, e, a)
    assert isinstance(values, da.Array) and values.chunks[:2] == ((2, 2, 2), (3, 1))
    assert dense.chunks == ((2, 2, 1), (1, 1), (20,)) and single.dtype == np.float32
    copies = [x.copy() for x in (d, e, a)]
    check(da.compute(values, dense, single), expected(d, e, a))
    assert all(np.array_equal(x, c) for x, c in zip((d, e, a), copies))
    # The matrix on which LAPACK's dense SVD never returns, stacked.
    hd, he = hang_matrix()
    stack = np.stack([np.diag(hd) + np.diag(he, 1)] * 2)
    assert np.array_equal(aedqds.dask.svdvals_dense(da.from_array(stack, chunks=1)).compute(),
                          aedqds.svdvals_dense(stack))


def test_shape_errors_at_once_entry_errors_on_compute():
    with pytest.raises(ValueError, match=r"^e has shape \(3, 5\), expected \(3, 4\) for d of "):
        aedqds.dask.svdvals(da.ones((3, 5)), da.ones((3, 5)))
    with pytest.raises(ValueError, match="a must be at least two-dimensional"):
        aedqds.dask.svdvals_dense(da.ones(4))
    d = np.ones((2, 3))
    d[1, 2] = np.nan
    lazy_values = aedqds.dask.svdvals(da.from_array(d, chunks=1), da.zeros((2, 2), chunks=1))
    with pytest.raises(ValueError, match=r"d\[0, 2\] is NaN"):  # index within its chunk
        lazy_values.compute()


def test_a_local_cluster_of_two_worker_processes_gives_the_same_values():
    d, e, a = stacks()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        results = client.compute(list(lazy(d, e, a)), sync=True)
        pids = client.run(lambda: __import__("os").getpid())
        assert len(set(pids.values())) == 2
    check(results, expected(d, e, a))
