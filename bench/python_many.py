#!/usr/bin/python3
"""Speed-up of aedqds.svdvals_many with the number of threads.

Solves COUNT random upper bidiagonals of order ORDER with svdvals_many on 1,
2, 4, ... threads up to the processor count, and prints for each thread
count the median wall time of REPEATS runs and the speed-up over one thread,
all measured in this one process. For scale it then times, on a few of the
matrices in dense form, scipy.linalg.svdvals against aedqds.svdvals_dense,
and aedqds.svdvals on the two diagonals.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_many.py [options]

(without PYTHONPATH the module is looked for in build/python of this tree).
"""

import argparse
import inspect
import os
import platform
import statistics
import sys
import time

import numpy as np
import scipy
import scipy.linalg

from local_aedqds import aedqds


def thread_counts(cores):
    counts, t = [], 1
    while t < cores:
        counts.append(t)
        t *= 2
    return counts + [cores]


def median_time(f, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                  if line.startswith("model name")), platform.machine())
    libs = sorted({path for path in (line.split()[-1] for line in open("/proc/self/maps"))
                   if os.path.basename(path).startswith(("liblapack", "libblas", "libopenblas"))})
    return model, libs


def main():
    cores = len(os.sched_getaffinity(0))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--count", type=int, default=2000, help="matrices (default 2000)")
    p.add_argument("--order", type=int, default=2000, help="order of each (default 2000)")
    default_method = inspect.signature(aedqds.svdvals).parameters["method"].default
    p.add_argument("--method", default=default_method, choices=aedqds.methods,
                   help=f"solver (default {default_method})")
    p.add_argument("--threads", type=lambda s: [int(t) for t in s.split(",")],
                   default=thread_counts(cores),
                   help="comma-separated thread counts (default 1, 2, 4, ... up to the cores)")
    p.add_argument("--repeats", type=int, default=3, help="runs per thread count (default 3)")
    p.add_argument("--dense", type=int, default=2,
                   help="matrices timed once each in dense form against SciPy (default 2)")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()

    rng = np.random.default_rng(args.seed)
    n = args.order
    pairs = [(rng.uniform(0.0, 1.0, n), rng.uniform(0.0, 1.0, n - 1)) for _ in range(args.count)]

    model, libs = machine()
    print(f"machine: {model}, {cores} processors available, {os.cpu_count()} in all")
    print(f"python {platform.python_version()}, numpy {np.__version__}, scipy {scipy.__version__}")
    print("lapack/blas: " + (", ".join(libs) or "(none mapped)"))
    print(f"{args.count} random bidiagonals of order {n}, method {args.method}, "
          f"median of {args.repeats} runs\n")

    aedqds.svdvals_many(pairs[:max(cores, 1)], method=args.method)  # warm-up
    print(f"{'threads':>7}  {'seconds':>9}  {'speed-up':>8}  {'per thread':>10}")
    base, reference = None, None
    for t in args.threads:
        seconds, values = median_time(
            lambda: aedqds.svdvals_many(pairs, method=args.method, threads=t), args.repeats)
        if reference is None:
            base, reference = seconds, values
        elif not all(np.array_equal(a, b) for a, b in zip(values, reference)):
            sys.exit(f"{t} threads gave other values than {args.threads[0]}")
        print(f"{t:>7}  {seconds:>9.3f}  {base / seconds:>8.2f}  {base / seconds / t:>10.2f}")

    if args.dense > 0:
        print(f"\nfor scale, one matrix of order {n} at a time, one run each:")
        print(f"{'matrix':>6}  {'scipy.linalg.svdvals':>20}  {'svdvals_dense':>13}  "
              f"{'svdvals':>9}  {'max rel diff':>12}")
        for k, (d, e) in enumerate(pairs[:args.dense]):
            a = np.diag(d) + np.diag(e, 1)
            t_scipy, s_scipy = median_time(lambda: scipy.linalg.svdvals(a), 1)
            t_dense, s_dense = median_time(
                lambda: aedqds.svdvals_dense(a, method=args.method), 1)
            t_bidi, _ = median_time(lambda: aedqds.svdvals(d, e, method=args.method),
                                    args.repeats)
            diff = np.max(np.abs(s_dense - s_scipy) / s_scipy)
            print(f"{k:>6}  {t_scipy:>19.3f}s  {t_dense:>12.3f}s  {t_bidi:>8.4f}s  {diff:>12.2e}")


if __name__ == "__main__":
    main()
