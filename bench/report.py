#!/usr/bin/env python3
"""Runs the benchmarks and turns their JSON output into the README's table and chart.

  bench/report.py run BENCH OUT.json [--rounds N] [--min-time S] [--filter REGEX]
      Runs every benchmark of the executable BENCH in a process of its own,
      the implementations interleaved round by round, so that each starts on
      a fresh heap and a noisy moment hits all of them alike. Writes the raw
      results of every round to OUT.json.
  bench/report.py instructions DRIVER OUT.json
      Runs the instruction-count driver under callgrind for each
      implementation and writes the instructions per node of every operation:
      exact and repeatable, where the timings of a shared machine are not.
  bench/report.py render OUT.json [--instructions COUNTS.json] [--chart CHART.svg]
      Prints a Markdown table of medians per node and the ratios between the
      module and the others, the instruction counts if given, and draws the
      per-node times of building as an SVG chart.

Uses only the Python standard library.
"""
import argparse
import json
import math
import re
import statistics
import subprocess
import sys
import tempfile

IMPLS = ["ModuleTree", "ReferenceTree", "PtreeTree", "JsonTree"]
SHORT = {"ModuleTree": "module", "ReferenceTree": "reference", "PtreeTree": "ptree", "JsonTree": "json"}
OPS = ["Build", "Update", "Lookup", "SearchMiss", "SearchDeep", "Owner", "RemoveSubtree", "Destroy"]
# The largest ratio module/reference allowed for each operation.
REFERENCE_TARGET = {"Lookup": 1.15}
REFERENCE_TARGET_DEFAULT = 1.05


def list_benchmarks(bench):
    out = subprocess.run([bench, "--benchmark_list_tests=true"], check=True, capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def run(args):
    names = list_benchmarks(args.bench)
    if args.filter:
        names = [n for n in names if re.search(args.filter, n)]
    # Group the same operation and size across implementations.
    groups = {}
    for name in names:
        key = re.sub(r"<\w+>", "<>", name)
        groups.setdefault(key, []).append(name)
    results = []
    for round_number in range(args.rounds):
        for key, members in groups.items():
            for name in members:
                cmd = [args.bench, "--benchmark_filter=^" + re.escape(name) + "$", "--benchmark_format=json",
                       "--benchmark_min_time=%g" % args.min_time]
                out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
                data = json.loads(out)
                for bm in data["benchmarks"]:
                    bm["round"] = round_number
                    results.append(bm)
                context = data["context"]
        print("round %d of %d done" % (round_number + 1, args.rounds), file=sys.stderr)
    with open(args.out, "w") as f:
        json.dump({"context": context, "benchmarks": results}, f, indent=1)


def instructions(args):
    counts = {}
    nodes = passes = None
    for impl, short in SHORT.items():
        with tempfile.NamedTemporaryFile(suffix=".callgrind") as out_file:
            proc = subprocess.run(["valgrind", "--tool=callgrind", "--toggle-collect=*olkMeasure*",
                                   "--callgrind-out-file=" + out_file.name, args.driver, short],
                                  capture_output=True, text=True)
            if proc.returncode != 0:
                print("%s: not built in, skipped" % short, file=sys.stderr)
                continue
            nodes, passes = (int(v) for v in re.findall(r"\d+", proc.stdout)[:2])
            annotate = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out_file.name],
                                      check=True, capture_output=True, text=True).stdout
        for line in annotate.splitlines():
            m = re.match(r"\s*([\d,]+) .*olkMeasure(\w+)<olk::bench::(\w+)>", line)
            if m and m.group(3) == impl:
                counts.setdefault(m.group(2), {})[impl] = int(m.group(1).replace(",", ""))
    # Per node: passes over the whole tree, or one pass over what is built, removed or destroyed.
    removed = sum(min(last, nodes - 1) - first + 1 for first, last in _levels(1, nodes))
    divisor = {"Build": nodes - 1, "Destroy": nodes, "RemoveSubtree": removed}
    per_node = {op: {impl: ir / (divisor.get(op) or nodes * passes) for impl, ir in by_impl.items()}
                for op, by_impl in counts.items()}
    with open(args.out, "w") as f:
        json.dump({"nodes": nodes, "passes": passes, "per_node": per_node}, f, indent=1)


def _levels(first, nodes):
    last = first
    while first < nodes:
        yield first, last
        first, last = first * 8 + 1, last * 8 + 8


def medians(path):
    with open(path) as f:
        data = json.load(f)
    values = {}
    for bm in data["benchmarks"]:
        if bm.get("error_occurred"):
            continue
        for counter in ("per_node", "bytes_per_node", "floor_bytes_per_node"):
            if counter in bm:
                values.setdefault((bm["name"], counter), []).append(bm[counter])
    return data["context"], {k: statistics.median(v) for k, v in values.items()}


def per_node_ns(med, op, impl, size):
    value = med.get(("BM_%s<%s>/%d" % (op, impl, size), "per_node"))
    return None if value is None else value * 1e9


def fmt(value, digits=1):
    return "–" if value is None else ("%.*f" % (digits, value))


def render(args):
    context, med = medians(args.results)
    sizes = sorted({int(m.group(1)) for (name, _) in med for m in [re.search(r"^BM_\w+<\w+>/(\d+)$", name)] if m})
    print("Machine: %d × %.0f MHz, %s; %s build of Google Benchmark." % (
        context.get("num_cpus", 0), context.get("mhz_per_cpu", 0), context.get("host_name", "?"),
        context.get("library_build_type", "?")))
    print()
    print("| operation | nodes | module ns/node | reference ns/node | module/reference | ptree ns/node"
          " | ptree/module | json ns/node | json/module |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    missed = []
    for op in OPS:
        for size in sizes:
            m = per_node_ns(med, op, "ModuleTree", size)
            r = per_node_ns(med, op, "ReferenceTree", size)
            p = per_node_ns(med, op, "PtreeTree", size)
            j = per_node_ns(med, op, "JsonTree", size)
            ratio_r = m / r if m and r else None
            ratio_p = p / m if m and p else None
            ratio_j = j / m if m and j else None
            target = REFERENCE_TARGET.get(op, REFERENCE_TARGET_DEFAULT)
            if ratio_r is not None and ratio_r > target:
                missed.append("%s/%d: module/reference %.2f > %.2f" % (op, size, ratio_r, target))
            if op in ("Build",) and ((ratio_p and ratio_p < 1.4) or (ratio_j and ratio_j < 1.4)):
                missed.append("%s/%d: less than 1.4x faster than a peer" % (op, size))
            if op == "Lookup" and ((ratio_p and ratio_p < 1.0) or (ratio_j and ratio_j < 1.0)):
                missed.append("%s/%d: slower than a peer" % (op, size))
            print("| %s | %d | %s | %s | %s | %s | %s | %s | %s |" % (
                op, size, fmt(m), fmt(r), fmt(ratio_r, 2), fmt(p), fmt(ratio_p, 2), fmt(j), fmt(ratio_j, 2)))
    print()
    chain_build = med.get(("BM_ChainBuildAndDestroy/1000000", "per_node"))
    chain_search = med.get(("BM_ChainSearchMiss/1000000", "per_node"))
    if chain_build or chain_search:
        print("Chain of 10^6 nodes (module only): build and destroy %s ns/node, search without a match %s ns/node."
              % (fmt(chain_build and chain_build * 1e9), fmt(chain_search and chain_search * 1e9)))
        print()
    print("| heap bytes per node (10^5 nodes) | module | reference | ptree | json |")
    print("|---|---:|---:|---:|---:|")
    row = [med.get(("BM_Memory<%s>/iterations:1" % impl, "bytes_per_node")) for impl in IMPLS]
    print("| measured | %s |" % " | ".join(fmt(v) for v in row))
    floor = med.get(("BM_Memory<ModuleTree>/iterations:1", "floor_bytes_per_node"))
    print("| floor of the layout (one map entry and the identifier's two buffers) | %s | | | |" % fmt(floor))
    print()
    print("Timing targets missed: " + ("; ".join(missed) if missed else "none"))
    if args.instructions:
        with open(args.instructions) as f:
            counted = json.load(f)
        print()
        print("Instructions per node (callgrind, %d nodes):" % counted["nodes"])
        print()
        print("| operation | module | reference | module/reference | ptree/module | json/module |")
        print("|---|---:|---:|---:|---:|---:|")
        for op in OPS:
            row = counted["per_node"].get(op, {})
            m, r, p, j = (row.get(i) for i in IMPLS)
            print("| %s | %s | %s | %s | %s | %s |" % (op, fmt(m, 0), fmt(r, 0), fmt(m / r if m and r else None, 3),
                                                       fmt(p / m if m and p else None, 2),
                                                       fmt(j / m if m and j else None, 2)))
    if args.chart:
        chart(med, sizes, args.chart)


def chart(med, sizes, path):
    """Per-node time of building against tree size, one line per implementation, log-log."""
    width, height, left, right, top, bottom = 640, 400, 70, 130, 30, 50
    colours = {"ModuleTree": "#d62728", "ReferenceTree": "#1f77b4", "PtreeTree": "#2ca02c", "JsonTree": "#9467bd"}
    series = {impl: [(s, per_node_ns(med, "Build", impl, s)) for s in sizes] for impl in IMPLS}
    series = {k: [(s, v) for s, v in pts if v] for k, pts in series.items()}
    series = {k: v for k, v in series.items() if v}
    if not series:
        return
    ys = [v for pts in series.values() for _, v in pts]
    y_lo, y_hi = 10 ** math.floor(math.log10(min(ys))), 10 ** math.ceil(math.log10(max(ys)))
    x_lo, x_hi = min(sizes), max(sizes)

    def px(x):
        return left + (math.log10(x) - math.log10(x_lo)) / max(1e-9, math.log10(x_hi) - math.log10(x_lo)) * (
            width - left - right)

    def py(y):
        return height - bottom - (math.log10(y) - math.log10(y_lo)) / (math.log10(y_hi) - math.log10(y_lo)) * (
            height - top - bottom)

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="18" font-size="14">Building a tree: time per node (ns, log scale)</text>' % left]
    y = y_lo
    while y <= y_hi * 1.0001:
        out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#ddd"/>' % (left, width - right, py(y), py(y)))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%g</text>' % (left - 6, py(y) + 4, y))
        y *= 10
    for s in sizes:
        out.append('<text x="%.1f" y="%d" text-anchor="middle">10^%d</text>' % (px(s), height - bottom + 18,
                                                                               round(math.log10(s))))
    out.append('<text x="%d" y="%d" text-anchor="middle">nodes in the tree</text>' % (
        (left + width - right) // 2, height - 12))
    for i, (impl, pts) in enumerate(series.items()):
        colour = colours[impl]
        out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' % (
            colour, " ".join("%.1f,%.1f" % (px(s), py(v)) for s, v in pts)))
        for s, v in pts:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(s), py(v), colour))
        out.append('<text x="%d" y="%d" fill="%s">%s</text>' % (width - right + 10, top + 20 + 18 * i, colour,
                                                                SHORT[impl]))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p_run = sub.add_parser("run")
    p_run.add_argument("bench")
    p_run.add_argument("out")
    p_run.add_argument("--rounds", type=int, default=5)
    p_run.add_argument("--min-time", type=float, default=0.2)
    p_run.add_argument("--filter")
    p_render = sub.add_parser("render")
    p_render.add_argument("results")
    p_render.add_argument("--chart")
    p_render.add_argument("--instructions")
    p_count = sub.add_parser("instructions")
    p_count.add_argument("driver")
    p_count.add_argument("out")
    args = parser.parse_args()
    {"run": run, "render": render, "instructions": instructions}[args.command](args)


if __name__ == "__main__":
    main()
