#!/usr/bin/python3
"""Speed-up of aedqds.dask with the number of worker processes.

Starts a local Dask cluster (LocalCluster) of 1, 2, 4 worker processes of
one thread each on this machine, and on each solves COUNT random upper
bidiagonals of order ORDER (d and e uniform on (0, 1), drawn by the tasks
themselves from one seed, so the values are the same on every cluster) in
chunks of CHUNK matrices with aedqds.dask.svdvals, gathering the values in
the client. Prints the median wall time of REPEATS runs per cluster and the
speed-up over the first; the values must agree bit for bit.

    PYTHONPATH=build/python /usr/bin/python3 bench/dask_many.py [options]

(without PYTHONPATH the module is looked for in build/python of this tree;
the worker processes inherit the environment). Across machines the same
program runs against `Client("tcp://SCHEDULER:8786")` (see the README).
"""

import argparse
import statistics
import sys
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster

from local_aedqds import aedqds
import aedqds.dask  # noqa: E402


def integers(text):
    return [int(t) for t in text.split(",")]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--count", type=int, default=4000, help="matrices (default 4000)")
    p.add_argument("--order", type=int, default=1000, help="order of each (default 1000)")
    p.add_argument("--chunk", type=int, default=50, help="matrices per task (default 50)")
    p.add_argument("--workers", type=integers, default=[1, 2, 4],
                   help="comma-separated worker process counts (default 1,2,4)")
    p.add_argument("--repeats", type=int, default=3, help="runs per cluster (default 3)")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()

    rng = da.random.RandomState(args.seed)
    d = rng.uniform(0.0, 1.0, (args.count, args.order), chunks=(args.chunk, args.order))
    e = rng.uniform(0.0, 1.0, (args.count, args.order - 1), chunks=(args.chunk, args.order - 1))
    values = aedqds.dask.svdvals(d, e)
    print(f"{args.count} random bidiagonals of order {args.order} in tasks of {args.chunk}, "
          f"worker processes of one thread, median of {args.repeats} runs")
    print(f"{'workers':>7}  {'seconds':>8}  {'speed-up':>8}")
    base, reference = None, None
    for workers in args.workers:
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          host="127.0.0.1", dashboard_address=None) as cluster, \
                Client(cluster) as client:
            client.submit(lambda: None).result()  # workers up
            times = []
            for _ in range(args.repeats):
                start = time.perf_counter()
                result = client.compute(values, sync=True)
                times.append(time.perf_counter() - start)
                if reference is None:
                    reference = result
                elif not np.array_equal(result, reference):
                    sys.exit(f"{workers} workers gave other values than {args.workers[0]}")
        median = statistics.median(times)
        base = base or median
        print(f"{workers:>7}  {median:>8.3f}  {base / median:>8.2f}")


if __name__ == "__main__":
    main()
