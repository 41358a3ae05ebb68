"""aedqds.svdvals_many: the same values as a loop of svdvals, in the input's
order, on any number of threads; the GIL released by all three calls."""

import threading
import time

import numpy as np
import pytest

import aedqds
from conftest import family, random_bidiagonal


def mixed_pairs():
    sizes = [0, 1, 2, 3, 50, 301, 1000, 7, 640, 0, 1200, 12]
    pairs = [random_bidiagonal(n, seed=i, kind="graded" if i % 3 else "uniform")
             for i, n in enumerate(sizes)]
    pairs.append(family(7, 1100))
    pairs.append(family(-3, 1500))
    return pairs


@pytest.mark.parametrize("method", aedqds.methods)
@pytest.mark.parametrize("threads", [1, 2, 3, None, 64])
def test_equals_a_loop_of_svdvals(method, threads):
    pairs = mixed_pairs()
    expected = [aedqds.svdvals(d, e, method=method, window=7) for d, e in pairs]
    got = aedqds.svdvals_many(pairs, method=method, window=7, threads=threads)
    assert isinstance(got, list) and len(got) == len(pairs)
    for g, x in zip(got, expected):
        assert g.dtype == np.float64 and np.array_equal(g, x)


def test_any_iterable_of_pairs_and_fresh_results():
    pairs = mixed_pairs()[:6]
    expected = aedqds.svdvals_many(pairs)
    as_lists = [[list(d), list(e)] for d, e in pairs]
    assert all(np.array_equal(a, b) for a, b in zip(aedqds.svdvals_many(as_lists), expected))
    generated = ((d, e) for d, e in pairs)
    assert all(np.array_equal(a, b)
               for a, b in zip(aedqds.svdvals_many(generated, threads=2), expected))
    assert aedqds.svdvals_many([]) == [] and aedqds.svdvals_many((), threads=5) == []
    for threads in (2**70, np.int64(2)):  # as many threads as make sense; NumPy integers
        got = aedqds.svdvals_many(pairs, threads=threads)
        assert all(np.array_equal(a, b) for a, b in zip(got, expected))
    # Every result is an array of its own, even for equal inputs.
    same = aedqds.svdvals_many([pairs[4]] * 3)
    same[0][0] = -1.0
    assert same[1][0] != -1.0 and same[2][0] != -1.0


def test_many_threads_on_many_small_matrices():
    pairs = [random_bidiagonal(n % 40, seed=n) for n in range(600)]
    got = aedqds.svdvals_many(pairs, threads=8)
    for (d, e), g in zip(pairs, got):
        assert np.array_equal(g, aedqds.svdvals(d, e))


GIL_CALLS = {
    # Matrices on which the default method takes a few tenths of a second.
    "svdvals_many": lambda: aedqds.svdvals_many([family(2, 1000)] * 40, threads=1),
    "svdvals": lambda: aedqds.svdvals(*family(2, 4000)),
    "svdvals_dense": lambda: aedqds.svdvals_dense(
        np.random.default_rng(1).standard_normal((500, 500))),
}


@pytest.mark.parametrize("call", GIL_CALLS)
def test_the_gil_is_released_while_the_solvers_run(call):
    # A solver holding the GIL would keep this thread from running for the
    # whole call; released, it takes its turns throughout.
    started, done = threading.Event(), threading.Event()

    def solve():
        started.set()
        GIL_CALLS[call]()
        done.set()

    worker = threading.Thread(target=solve)
    worker.start()
    started.wait()
    turns = 0
    while not done.is_set():
        turns += 1
        time.sleep(0.002)
    worker.join()
    assert turns >= 20
