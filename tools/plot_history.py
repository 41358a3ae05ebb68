#!/usr/bin/python3
"""Draws convergence histories (aedqds_sweep --history): the active order
against the dqds steps taken, one line per method, for one matrix and
repeat; dots mark the window attempts that deflated values.

    /usr/bin/python3 tools/plot_history.py history.csv -o history.png
"""
import argparse
import csv
import sys

import matplotlib

matplotlib.use("Agg")  # headless: files only
import matplotlib.pyplot as plt  # noqa: E402

COLUMNS = ("family", "order", "method", "repeat", "steps", "active_order", "deflated", "event")


def read_rows(path):
    """The rows of a history CSV as dicts; exits with a message when a column is missing."""
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        missing = [c for c in COLUMNS if c not in (reader.fieldnames or [])]
        if missing:
            sys.exit(f"{path}: not a history CSV, no column {', '.join(missing)}")
        return [row for row in reader]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("csv", help="history written by aedqds_sweep --history")
    parser.add_argument("-o", "--output", help="picture file (default: the CSV's name, .png)")
    parser.add_argument("--family", help="the matrix's family or file (default: the first)")
    parser.add_argument("--order", type=int, help="the matrix's order (default: the first)")
    parser.add_argument("--repeat", default="1", help="which repeat (default 1)")
    args = parser.parse_args()
    rows = read_rows(args.csv)
    output = args.output or args.csv.rsplit(".", 1)[0] + ".png"

    chosen = [r for r in rows
              if (args.family is None or r["family"] == args.family)
              and (args.order is None or int(r["order"]) == args.order)
              and r["repeat"] == args.repeat]
    if not chosen:
        sys.exit(f"{args.csv}: no history for that matrix and repeat")
    family, order = chosen[0]["family"], chosen[0]["order"]
    chosen = [r for r in chosen if r["family"] == family and r["order"] == order]

    fig, ax = plt.subplots(figsize=(8, 4.5), constrained_layout=True)
    methods = list(dict.fromkeys(r["method"] for r in chosen))
    for i, m in enumerate(methods):
        points = [r for r in chosen if r["method"] == m]
        steps = [int(r["steps"]) for r in points]
        active = [int(r["active_order"]) for r in points]
        ax.step(steps, active, where="post", color=f"C{i}", label=m)
        hits = [r for r in points if r["event"] == "window" and int(r["deflated"]) > 0]
        ax.plot([int(r["steps"]) for r in hits], [int(r["active_order"]) for r in hits],
                ".", color=f"C{i}", markersize=3)
    title = f"family {family}" if family.lstrip("-").isdigit() else family
    ax.set(xlabel="dqds steps", ylabel="active order",
           title=f"{title}, order {order}: rows not yet converged")
    ax.set_ylim(bottom=0)
    ax.set_xlim(left=0)
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.savefig(output, dpi=110)
    print(output)


if __name__ == "__main__":
    main()
