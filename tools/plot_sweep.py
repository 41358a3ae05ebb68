#!/usr/bin/python3
"""Draws a sweep's rows (aedqds_sweep, CSV or JSON lines): per family, the
time relative to dlasq1 against the order and, beside it, the divisions per
n^2, one line per method (the median over repeats of the runs that ended
with info 0).

    /usr/bin/python3 tools/plot_sweep.py sweep.csv -o sweep.png
"""
import argparse
import csv
import json
import math
import statistics
import sys

import matplotlib

matplotlib.use("Agg")  # headless: files only
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FuncFormatter, NullFormatter  # noqa: E402

PLAIN = FuncFormatter(lambda v, _: f"{v:g}")  # 2000 and 0.5 rather than 2x10^3, 5x10^-1

COLUMNS = ("family", "order", "method", "repeat", "relative_to_dlasq1", "divisions_per_n2")
METHOD_ORDER = ("dlasq1", "aggdef1-dqds", "aggdef2-dqds", "aggdef2-dqd", "automatic")
FAMILY_ORDER = ("2", "3", "-3", "4", "-6", "6", "7", "8", "ramp", "toeplitz", "loguniform")


def as_text(value):
    """A JSON value as the CSV would hold it: null as empty, numbers as text."""
    return "" if value is None else str(value)


def read_rows(path):
    """The rows of a sweep, CSV or JSON lines, as dicts of text; exits with a
    message when a column is missing."""
    with open(path, newline="") as f:
        text = f.read()
    if text.lstrip().startswith("{"):
        try:
            rows = [{k: as_text(v) for k, v in json.loads(line).items()}
                    for line in text.splitlines() if line.strip()]
        except (json.JSONDecodeError, AttributeError) as e:
            sys.exit(f"{path}: not sweep JSON lines: {e}")
        names = set(rows[0]) if rows else set()
    else:
        reader = csv.DictReader(text.splitlines())
        names = set(reader.fieldnames or [])
        rows = list(reader)
    missing = [c for c in COLUMNS if c not in names]
    if missing:
        sys.exit(f"{path}: not a sweep CSV or JSON, no column {', '.join(missing)}")
    return rows


def number(text):
    return float(text) if text not in ("", None) else float("nan")


def family_key(name):
    """Families and classes in the benchmark's order, files after them."""
    return (0, FAMILY_ORDER.index(name), name) if name in FAMILY_ORDER else (1, 0, name)


def log_ticks(low, high):
    """Ticks for a log axis from low to high, at least three where the range
    allows: 1, 2, 5 times powers of ten, or finer steps on a narrow range."""
    if not (low > 0 and high > 0 and math.isfinite(low) and math.isfinite(high)):
        return []
    for steps in ((1,), (1, 2, 5), (1, 1.5, 2, 3, 5, 7), (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9)):
        ticks = [m * 10.0 ** k for k in range(math.floor(math.log10(low)) - 1,
                                              math.ceil(math.log10(high)) + 1)
                 for m in steps if low <= m * 10.0 ** k <= high]
        if len(ticks) >= 3:
            return ticks
    return ticks


def method_key(name):
    return (METHOD_ORDER.index(name), name) if name in METHOD_ORDER else (len(METHOD_ORDER), name)


def medians(rows, family, method, column):
    """Orders and the median of column over repeats, for one family and method."""
    by_order = {}
    for r in rows:
        if r["family"] == family and r["method"] == method and r.get("info") in ("0", None):
            by_order.setdefault(int(r["order"]), []).append(number(r[column]))
    orders = sorted(by_order)
    return orders, [statistics.median(by_order[n]) for n in orders]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("csv", help="rows written by aedqds_sweep (--format csv or json)")
    parser.add_argument("-o", "--output", help="picture file (default: the CSV's name, .png)")
    args = parser.parse_args()
    rows = read_rows(args.csv)
    if not rows:
        sys.exit(f"{args.csv}: no rows")
    output = args.output or args.csv.rsplit(".", 1)[0] + ".png"

    families = sorted({r["family"] for r in rows}, key=family_key)
    methods = sorted({r["method"] for r in rows}, key=method_key)
    colours = {m: f"C{i}" for i, m in enumerate(methods)}
    fig, axes = plt.subplots(len(families), 2, figsize=(10, 3.2 * len(families)),
                             squeeze=False, constrained_layout=True)
    for (rel, div), family in zip(axes, families):
        title = f"family {family}" if family.lstrip("-").isdigit() else family
        for m in methods:
            style = dict(color=colours[m], marker="o", markersize=3, label=m)
            if m == "dlasq1":
                style.update(linestyle="--")
            orders, ratio = medians(rows, family, m, "relative_to_dlasq1")
            if orders:
                rel.plot(orders, ratio, **style)
            orders, divs = medians(rows, family, m, "divisions_per_n2")
            if orders:
                div.plot(orders, divs, **style)
        rel.set(xscale="log", yscale="log", xlabel="order n", ylabel="time / dlasq1's",
                title=f"{title}: time relative to dlasq1")
        div.set(xscale="log", xlabel="order n", ylabel="divisions / n²",
                title=f"{title}: divisions per n²")
        orders = sorted({int(r["order"]) for r in rows if r["family"] == family})
        for ax in (rel, div):
            ax.grid(True, which="both", alpha=0.3)
            # The orders swept, as plain numbers, on the axis.
            ax.set_xticks(orders)
            ax.xaxis.set_major_formatter(PLAIN)
            ax.xaxis.set_minor_formatter(NullFormatter())
        # Ticks enough to read the ratios off, whatever their range.
        low, high = rel.get_ylim()
        rel.set_yticks(log_ticks(low, high))
        rel.set_ylim(low, high)
        rel.yaxis.set_major_formatter(PLAIN)
        rel.yaxis.set_minor_formatter(NullFormatter())
    axes[0][0].legend(fontsize="small")
    fig.savefig(output, dpi=110)
    print(output)


if __name__ == "__main__":
    main()
