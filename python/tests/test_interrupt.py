"""Ctrl-C stops long calls within a second and leaves no thread running."""

import subprocess
import sys

import pytest

# Each call takes several seconds; SIGINT comes after 0.4 s. Prints per call:
# its name, what happened, seconds to the interrupt, threads left.
CHILD = """
import os, signal, sys, threading, time
import numpy as np, aedqds
sys.path.insert(0, sys.argv[1])
from conftest import family

d, e = family(2, 2000)
rng = np.random.default_rng(0)
calls = {
    "svdvals": lambda: aedqds.svdvals(np.tile(d, (200, 1)), np.tile(e, (200, 1)), threads=2),
    "svdvals_many": lambda: aedqds.svdvals_many([(d, e)] * 200, threads=2),
    "svdvals_dense": lambda: aedqds.svdvals_dense(rng.standard_normal((200, 300, 300)),
                                                  overwrite_a=True, threads=2),
    # One matrix: the solver stops between steps, the reduction between panels.
    "svdvals_one": lambda: aedqds.svdvals(*family(2, 20000)),
    "svdvals_dense_one": lambda: aedqds.svdvals_dense(rng.standard_normal((1500, 1500))),
    # Much taller than wide: factored QR first, which stops between panels too.
    "svdvals_dense_tall": lambda: aedqds.svdvals_dense(rng.standard_normal((8000, 800))),
}
for name in sys.argv[2:]:
    timer = threading.Timer(0.4, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        calls[name]()
        what = "finished"
    except KeyboardInterrupt:
        what = "interrupted"
    took = time.monotonic() - start
    timer.join()
    print(name, what, round(took, 2), len(os.listdir("/proc/self/task")), flush=True)
"""


@pytest.mark.parametrize("call", ["svdvals", "svdvals_many", "svdvals_dense", "svdvals_one",
                                  "svdvals_dense_one", "svdvals_dense_tall"])
def test_ctrl_c_interrupts_within_a_second(call):
    out = subprocess.run([sys.executable, "-c", CHILD, __file__.rsplit("/", 1)[0], call],
                         capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    name, what, took, threads = out.stdout.split()
    assert (name, what) == (call, "interrupted"), out.stdout
    assert float(took) < 1.4, out.stdout
    assert int(threads) == 1, out.stdout  # only the main thread is left
