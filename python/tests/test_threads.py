"""threads= on one matrix: the automatic method solves the blocks of a matrix
that splits side by side, with one thread's values bit for bit; a stack
shares the threads out, each matrix on one, so that no call runs on more
threads than it was given."""

import os
import threading

import numpy as np
import pytest

import aedqds


def blocks(n, rows=500):
    """Ramps of `rows` rows, uncoupled: a matrix split from the start."""
    d = np.tile(np.arange(rows, 0, -1, dtype=np.float64), n // rows)
    e = np.ones(n - 1)
    e[rows - 1::rows] = 0.0
    return d, e


def log_uniform(n, seed=3):
    """Entries log-uniform on [1e-4, 1e4]: a matrix that splits as it converges."""
    rng = np.random.default_rng(seed)
    return 10.0 ** rng.uniform(-4, 4, n), 10.0 ** rng.uniform(-4, 4, n - 1)


@pytest.mark.parametrize("matrix", [blocks(20000), log_uniform(20000)])
def test_one_matrix_on_threads_gives_one_threads_values_bit_for_bit(matrix):
    d, e = matrix
    one, st = aedqds.svdvals(d, e, threads=1, stats=True)
    for threads in (2, 3, 8, None):
        many, st_many = aedqds.svdvals(d, e, threads=threads, stats=True)
        assert np.array_equal(many.view(np.int64), one.view(np.int64)), threads
        assert st_many["iterations"] == st["iterations"]
    a = np.diag(d[:400]) + np.diag(e[:399], 1)
    assert np.array_equal(aedqds.svdvals_dense(a, threads=4), aedqds.svdvals_dense(a, threads=1))


def test_bad_thread_counts_are_refused():
    d, e = blocks(1000)
    with pytest.raises(ValueError, match="threads must be at least 1, got 0"):
        aedqds.svdvals(d, e, threads=0)


def most_threads_while(call):
    """The most threads this process had while call() ran."""
    seen = []
    done = threading.Event()

    def watch():
        while not done.is_set():
            seen.append(len(os.listdir("/proc/self/task")))

    watcher = threading.Thread(target=watch)
    watcher.start()
    while not seen:
        pass
    before = seen[-1]
    try:
        call()
    finally:
        done.set()
        watcher.join()
    return max(seen) - before


def test_a_call_never_runs_on_more_threads_than_it_was_given():
    if len(os.sched_getaffinity(0)) < 4:
        pytest.skip("needs 4 processors")
    d, e = blocks(200000)
    # One matrix takes all three: one solving thread while the caller
    # waits, and two more for its blocks.
    assert 2 <= most_threads_while(lambda: aedqds.svdvals(d, e, threads=3)) <= 3
    # A stack of two on two threads: each matrix on one.
    stack_d, stack_e = np.stack([d, d]), np.stack([e, e])
    assert most_threads_while(lambda: aedqds.svdvals(stack_d, stack_e, threads=2)) <= 2
