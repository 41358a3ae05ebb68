#!/usr/bin/python3
"""Stacks through aedqds.svdvals on 1 and 8 threads, and svdvals_dense
against scipy.linalg.svdvals.

First solves a stack of COUNT random upper bidiagonals of order ORDER (d
and e uniform on (0, 1)) with svdvals on each thread count given, and
prints the median wall time of REPEATS runs and the speed-up over the first
count, all in this one process (the values must be the same bit for bit).
Then times, on dense random matrices (standard normal entries) of each
order in --dense, scipy.linalg.svdvals and aedqds.svdvals_dense in turn,
REPEATS pairs, and prints the medians and the median of the pairs' ratios.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_stacks.py [options]

(without PYTHONPATH the module is looked for in build/python of this tree).
"""

import argparse
import statistics
import sys
import time

import numpy as np
import scipy.linalg

from local_aedqds import aedqds


def seconds(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def integers(text):
    return [int(t) for t in text.split(",") if t]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--count", type=int, default=1000, help="matrices in the stack (default 1000)")
    p.add_argument("--order", type=int, default=1000, help="their order (default 1000)")
    p.add_argument("--threads", type=integers, default=[1, 8],
                   help="comma-separated thread counts (default 1,8)")
    p.add_argument("--dense", type=integers, default=[500, 2000],
                   help="orders of the dense matrices (default 500,2000; empty: none)")
    p.add_argument("--repeats", type=int, default=3, help="runs or pairs of each (default 3)")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()
    rng = np.random.default_rng(args.seed)

    if args.threads:
        d = rng.uniform(0.0, 1.0, (args.count, args.order))
        e = rng.uniform(0.0, 1.0, (args.count, args.order - 1))
        print(f"stack of {args.count} random bidiagonals of order {args.order}, "
              f"median of {args.repeats} runs")
        print(f"{'threads':>7}  {'seconds':>8}  {'speed-up':>8}")
        base, reference = None, None
        for t in args.threads:
            runs = [seconds(lambda: aedqds.svdvals(d, e, threads=t)) for _ in range(args.repeats)]
            median = statistics.median(s for s, _ in runs)
            if reference is None:
                base, reference = median, runs[0][1]
            if not all(np.array_equal(v, reference) for _, v in runs):
                sys.exit(f"{t} threads gave other values than {args.threads[0]}")
            print(f"{t:>7}  {median:>8.3f}  {base / median:>8.2f}")

    for n in args.dense:
        a = rng.standard_normal((n, n))
        pairs = []
        for _ in range(args.repeats):
            t_scipy, s_scipy = seconds(lambda: scipy.linalg.svdvals(a))
            t_own, s_own = seconds(lambda: aedqds.svdvals_dense(a))
            pairs.append((t_scipy, t_own))
        diff = np.max(np.abs(s_own - s_scipy)) / s_scipy[0]
        print(f"\ndense order {n}: scipy.linalg.svdvals {statistics.median(p[0] for p in pairs):.3f} s,"
              f" svdvals_dense {statistics.median(p[1] for p in pairs):.3f} s, ratio "
              f"{statistics.median(p[1] / p[0] for p in pairs):.3f} (median of {args.repeats} pairs;"
              f" max difference {diff:.1e} of the norm)")


if __name__ == "__main__":
    main()
