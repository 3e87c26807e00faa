"""Draws the comparison's medians as grouped bars, one group per workload.

Usage: chart.py RESULTS.csv OUT.png
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

rows, contenders, times = [], [], {}
with open(sys.argv[1], newline="") as results:
    for record in csv.DictReader(results):
        depth, sizes = record["work"].split(" ", 1)
        label = "\n".join([record["row"], depth] + sizes.replace(">", " >\n").split("\n"))
        if label not in rows:
            rows.append(label)
        if record["contender"] not in contenders:
            contenders.append(record["contender"])
        times[(label, record["contender"])] = float(record["median_ms"])

figure, axes = plt.subplots(figsize=(max(8, 1.6 * len(rows)), 5.5))
width = 0.8 / len(contenders)
for i, contender in enumerate(contenders):
    xs, ys = [], []
    for j, row in enumerate(rows):
        ms = times.get((row, contender), -1)
        if ms > 0:
            xs.append(j + (i - (len(contenders) - 1) / 2) * width)
            ys.append(ms)
    hatch = "//" if "floor" in contender else None
    axes.bar(xs, ys, width, label=contender, hatch=hatch)
axes.set_xticks(range(len(rows)), rows, fontsize=8)
axes.set_yscale("log")
axes.set_ylabel("median ms, single thread (log scale)")
axes.set_title("Scale beside peer resizers (lower is better)")
axes.legend(fontsize=8, ncol=3)
figure.tight_layout()
figure.savefig(sys.argv[2], dpi=110)
