#!/usr/bin/env python3
"""Runs the benchmarks and turns their results into bench/results/report.md and the chart.

  bench/report.py all BUILD_DIR [--out DIR] [--rounds N] [--jobs J]
      Runs everything below with the settings of the published results and
      renders them: the command behind bench/results/. Every benchmark runs
      alone, one process at a time on one core, as a user would run it;
      then the module and the reference tree on one shape again six at a
      time, to show how much sharing the machine moves their ratios.
  bench/report.py run BENCH OUT.json [--rounds N] [--jobs J] [--filter REGEX] [--allocators]
      Runs every benchmark of the executable BENCH (but the readers) in a
      process of its own, so that each starts on a fresh heap; the trees of
      one operation and shape run back to back on one core, in an order that
      turns from round to round. By default one process runs at a time.
      --jobs J, a fast mode, runs J such groups at a time on J cores: they
      then share the machine's caches and memory, and the ratios between
      the trees move (report.md shows by how much). With --allocators, runs
      the module and the reference tree on a few shapes again under glibc's
      malloc, mimalloc and jemalloc (LD_PRELOAD).
  bench/report.py readers BENCH OUT.json [--rounds N]
      Runs the readers benchmarks (threads sharing one tree), one process at
      a time, nothing else running.
  bench/report.py instructions DRIVER OUT.json
      Runs the instruction-count driver under callgrind for each tree and
      writes the instructions per node of every operation: exact and
      repeatable, where the timings of a shared machine are not.
  bench/report.py paired BUILD_DIR [--out DIR] [--rounds R] [--seconds S] [--epochs E] [--core C]
          [--filter REGEX] [--control] [--modules A.so B.so] [--sides X,Y] [--json FILE]
      Times the module and the reference tree side by side in one process
      (olk_definition_paired): both trees built one after the other, then
      short slices, module, reference, reference, module, again and again.
      One process per operation and shape, pinned to core C (by default the
      highest), R rounds over all of them, S seconds each, in which the
      trees are built afresh E times. Writes DIR/paired.json and renders
      DIR/report.md. --control puts the reference tree on both sides
      (DIR/paired-control.json): what the protocol gives for the same code.
      With --modules, two builds of the module against each other instead
      (DIR/paired-modules.json); --sides a,reference with them times the
      build A against the reference tree, as the module is by default (a
      build of another commit, say, beside this one's). With --modules or
      --json FILE, the table is printed and report.md left as it is.
  bench/report.py paired-table FILE
      Prints the table of a paired run's JSON.
  bench/report.py render DIR
      Reads DIR/{paired,timings,allocators,readers,instructions}.json and writes
      DIR/report.md (every cell a median with its interquartile range over
      the rounds) and DIR/build.svg.

Uses only the Python standard library, taskset and valgrind.
"""
import argparse
import glob
import json
import math
import os
import queue
import re
import statistics
import subprocess
import sys
import tempfile
import threading

TREES = ["module", "reference", "ptree", "json", "pugixml", "rapidjson"]
PEERS = TREES[2:]
OPS = ["Build", "BuildBlind", "Update", "Lookup", "SearchMiss", "SearchDeep", "Owner", "Remove", "Destroy"]
SHAPES = ["complete-1000", "complete-10000", "complete-100000", "complete-1000000", "wide-1000", "wide-20000",
          "skewed-100000"]
# Keyed lookup and add-or-update: the module is to be ahead of every peer.
KEYED_OPS = ["Build", "Update", "Lookup"]
# The largest ratio module/reference allowed, measured alone, on the shapes
# of 10^5 nodes and more and on the wide tree of 20,000 children.
REFERENCE_TARGET = {"Lookup": 1.10, "SearchMiss": 1.0, "SearchDeep": 1.0, "Owner": 1.0}
REFERENCE_TARGET_DEFAULT = 1.05
TARGET_SHAPES = ["complete-100000", "complete-1000000", "skewed-100000", "wide-20000"]
# The shape and the jobs of the side-by-side run: alone against six at a time.
SHARED_SHAPE = "complete-100000"
SHARED_JOBS = 6
ALLOCATOR_TREES = ["module", "reference"]
ALLOCATOR_SHAPES = ["complete-100000", "complete-1000000", "skewed-100000"]
ALLOCATOR_OPS = ["Build", "Update", "Lookup", "SearchMiss", "Remove", "Destroy"]
ALLOCATOR_LIBS = {"mimalloc": "libmimalloc.so.2", "jemalloc": "libjemalloc.so.2"}


def parse_name(name):
    """'Build/complete-1000/module' -> ('Build', 'complete-1000', 'module', threads)."""
    parts = name.split("/")
    threads = 1
    for part in parts[3:]:
        m = re.match(r"threads:(\d+)$", part)
        if m:
            threads = int(m.group(1))
    return parts[0], parts[1], parts[2], threads


def list_benchmarks(bench):
    out = subprocess.run([bench, "--benchmark_list_tests=true"], check=True, capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def cores_for(jobs):
    """The cores to pin J parallel runs to: the highest ones, leaving the first to the system."""
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) > 1:
        cores = cores[1:]
    return cores[-jobs:] if jobs <= len(cores) else cores


def filter_of(name):
    """An exact-match filter for Google Benchmark's own regular expressions."""
    return "^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", name) + "$"


def run_one(bench, name, min_time, core=None, env=None):
    cmd = [bench, "--benchmark_filter=" + filter_of(name), "--benchmark_format=json",
           "--benchmark_min_time=%g" % min_time]
    if core is not None:
        cmd = ["taskset", "-c", str(core)] + cmd
    proc = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if proc.returncode != 0:
        print("failed: %s\n%s" % (name, proc.stderr), file=sys.stderr)
        return None, []
    data = json.loads(proc.stdout)
    return data["context"], data["benchmarks"]


def record(bm, round_number, allocator):
    op, shape, tree, threads = parse_name(bm["name"])
    entry = {"op": op, "shape": shape, "tree": tree, "threads": threads, "round": round_number,
             "allocator": allocator, "error": bool(bm.get("error_occurred"))}
    for counter in ("per_node", "bytes_per_node", "items_per_second", "faults_per_node"):
        if counter in bm:
            entry[counter] = bm[counter]
    return entry


def run_jobs(jobs, workers, min_time):
    """Runs jobs, each a list of (bench, name, round, allocator, env) run back to back on one core: the
    trees of one operation and shape, so that the ratios of a round compare runs on the same core at
    nearly the same time. Each worker keeps a core of its own."""
    todo = queue.Queue()
    for job in jobs:
        todo.put(job)
    results, contexts, lock = [], [], threading.Lock()

    def worker(core):
        while True:
            try:
                job = todo.get_nowait()
            except queue.Empty:
                return
            for bench, name, round_number, allocator, env in job:
                context, benchmarks = run_one(bench, name, min_time, core, env)
                with lock:
                    if context:
                        contexts.append(context)
                    results.extend(record(bm, round_number, allocator) for bm in benchmarks)

    threads = [threading.Thread(target=worker, args=(core,)) for core in cores_for(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return (contexts[0] if contexts else {}), results


def allocator_envs():
    envs = {"glibc": None}
    for name, lib in ALLOCATOR_LIBS.items():
        found = sorted(glob.glob("/usr/lib/*/" + lib) + glob.glob("/usr/lib/" + lib))
        if found:
            envs[name] = dict(os.environ, LD_PRELOAD=found[0])
        else:
            print("%s not found: its runs are skipped" % lib, file=sys.stderr)
    return envs


def run(args):
    names = [n for n in list_benchmarks(args.bench) if not n.startswith("Readers/")]
    if args.filter:
        names = [n for n in names if re.search(args.filter, n)]
    envs = {"glibc": None}
    if args.allocators:
        envs = allocator_envs()
        names = [n for n in names if parse_name(n)[0] in ALLOCATOR_OPS and parse_name(n)[1] in ALLOCATOR_SHAPES
                 and parse_name(n)[2] in ALLOCATOR_TREES]
    # Rounds one after another; within a round, the trees of each operation
    # and shape next to each other, in an order that turns from round to round.
    groups = {}
    for name in names:
        op, shape, tree, _ = parse_name(name)
        groups.setdefault((op, shape), []).append(name)
    context, results = {}, []
    for round_number in range(args.rounds):
        jobs = []
        for members in groups.values():
            turned = members[round_number % len(members):] + members[:round_number % len(members)]
            jobs.append([(args.bench, name, round_number, allocator, env)
                         for name in turned for allocator, env in envs.items()])
        context_round, results_round = run_jobs(jobs, args.jobs, args.min_time)
        context = context or context_round
        results.extend(results_round)
        print("round %d of %d done" % (round_number + 1, args.rounds), file=sys.stderr)
        # Written after every round, so that an interrupted run keeps the rounds it finished.
        with open(args.out, "w") as f:
            json.dump({"context": context, "jobs": args.jobs, "rounds": round_number + 1, "results": results}, f,
                      indent=1)


def readers(args):
    names = [n for n in list_benchmarks(args.bench) if n.startswith("Readers/")]
    context, results = {}, []
    for round_number in range(args.rounds):
        for name in names:
            ctx, benchmarks = run_one(args.bench, name, args.min_time)
            context = context or ctx
            results.extend(record(bm, round_number, "glibc") for bm in benchmarks)
        print("round %d of %d done" % (round_number + 1, args.rounds), file=sys.stderr)
        with open(args.out, "w") as f:
            json.dump({"context": context, "rounds": round_number + 1, "results": results}, f, indent=1)


def callgrind_counts(driver, tree, shape, passes, cache_sim):
    """Per operation: the inclusive counts callgrind gives its olkMeasure function, or None if the tree is
    not built in."""
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out_file:
        cmd = ["valgrind", "--tool=callgrind", "--toggle-collect=*olkMeasure*",
               "--callgrind-out-file=" + out_file.name]
        if cache_sim:
            cmd += ["--cache-sim=yes", "--LL=%d,%d,%d" % last_level_cache()]
        proc = subprocess.run(cmd + [driver, tree, shape, str(passes)], capture_output=True, text=True)
        if proc.returncode != 0:
            return None, None
        nodes = int(re.search(r"nodes (\d+)", proc.stdout).group(1))
        events = "Ir,D1mr,DLmr" if cache_sim else "Ir"
        annotate = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", "--show=" + events,
                                   out_file.name], check=True, capture_output=True, text=True).stdout
    counts = {}
    for line in annotate.splitlines():
        m = re.match(r"\s*(.*?)\s+\S*olkMeasure(\w+)<olk::bench::\w+>", line)
        if m:
            values = [int(v.replace(",", "")) for v in re.findall(r"([\d,]+)\s+\(", m.group(1) + " (")]
            counts[m.group(2)] = values
    return nodes, counts


def last_level_cache():
    """(size, ways, line) of this machine's last-level cache, for callgrind's simulation."""
    base = "/sys/devices/system/cpu/cpu0/cache/index3/"
    try:
        with open(base + "size") as f:
            size = int(f.read().strip().rstrip("K")) * 1024
        with open(base + "ways_of_associativity") as f:
            ways = int(f.read())
        with open(base + "coherency_line_size") as f:
            line = int(f.read())
        return size, ways, line
    except (OSError, ValueError):
        return 32 * 1024 * 1024, 16, 64


def per_node(op, value, nodes, passes):
    """Per node: passes over the whole tree, or one pass over what is built, removed or destroyed."""
    divisor = {"Build": nodes - 1, "Destroy": nodes, "Remove": nodes - 1}.get(op) or nodes * passes
    return value / divisor


def instructions(args):
    """Instructions per node on complete-10000 (10 passes), and cache misses per node on complete-1000000
    (1 pass), where the tree is far larger than the last-level cache."""
    result = {"passes": 10, "per_node": {}, "cache_shape": "complete-1000000", "cache": {},
              "last_level_cache": last_level_cache()}
    jobs = []
    for tree in TREES:
        jobs.append((tree, "complete-10000", 10, False))
        jobs.append((tree, "complete-1000000", 1, True))

    def measure(job):
        tree, shape, passes, cache_sim = job
        nodes, counts = callgrind_counts(args.driver, tree, shape, passes, cache_sim)
        return job, nodes, counts

    threads, outcomes, lock = [], [], threading.Lock()
    for job in jobs:
        def target(job=job):
            outcome = measure(job)
            with lock:
                outcomes.append(outcome)
        threads.append(threading.Thread(target=target))
        threads[-1].start()
    for t in threads:
        t.join()
    for (tree, shape, passes, cache_sim), nodes, counts in outcomes:
        if counts is None:
            print("%s: not built in, skipped" % tree, file=sys.stderr)
            continue
        for op, values in counts.items():
            if cache_sim:
                result["cache"].setdefault(op, {})[tree] = {
                    "D1mr": per_node(op, values[1], nodes, passes), "DLmr": per_node(op, values[2], nodes, passes)}
            else:
                result["nodes"] = nodes
                result["per_node"].setdefault(op, {})[tree] = per_node(op, values[0], nodes, passes)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


# The paired protocol: the module and the reference tree in one process.

# Seconds each process of the paired protocol runs its comparison for.
PAIRED_SECONDS = 4
# Times each process builds both trees afresh (olk_definition_paired's default).
PAIRED_EPOCHS = 4
PAIRED_OPS = ["Build", "Update", "Lookup", "SearchMiss", "SearchDeep", "Owner", "Remove", "Destroy"]
# The tools of Tools.hpp against the code a host writes by hand, and the destruction of deep trees against the
# former work list (olk_definition_paired's comparisons beyond the operations).
TOOL_OPS = ["Walk", "Count", "Copy", "Equal", "PathJoin", "OutlineRead", "GraftCopy", "DestroyDeep"]
PAIRED_SHAPES = ["complete-10000", "complete-100000", "complete-1000000", "skewed-100000", "wide-20000"]
# A quartet belongs to the fast regime when the time per node of the two
# sides (their geometric mean) is within REGIME_FAST of the cell's floor (its
# 5th percentile), to the slow one past REGIME_SLOW; a cell shows both when
# each holds at least REGIME_SHARE of its quartets (and 5).
REGIME_FAST, REGIME_SLOW, REGIME_SHARE = 1.25, 1.5, 0.10
# A regime is marked noisy when its ratios have half an interquartile range
# over NOISY_SPREAD of their median, when it has fewer than NOISY_QUARTETS
# quartets, or when the medians of its pairs of epochs (the trees placed
# afresh in memory) differ by more than a factor NOISY_PLACEMENTS.
NOISY_SPREAD, NOISY_QUARTETS, NOISY_PLACEMENTS = 0.10, 8, 1.2


def paired(args):
    exe = os.path.join(args.build_dir, "bench", "olk_definition_paired")
    core = args.core if args.core is not None else cores_for(1)[0]
    base = [exe, "--seconds", "%g" % args.seconds, "--epochs", str(args.epochs)]
    if args.modules:
        base += ["--modules"] + [os.path.abspath(m) for m in args.modules]
    if args.control:
        base += ["--sides", "reference,reference"]
    elif args.sides:
        base += ["--sides", args.sides]
    names = subprocess.run(base + ["--list", "--filter", args.filter or "."], check=True, capture_output=True,
                           text=True).stdout.split()
    if not args.filter:
        names = [n for n in names if n.split("/")[0] in PAIRED_OPS and n.split("/")[1] in PAIRED_SHAPES]
    out = args.json or os.path.join(args.out, "paired-modules.json" if args.modules else
                                    "paired-control.json" if args.control else "paired.json")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    data = {"command": "taskset -c %d %s --filter '^NAME$'" % (core, " ".join(base)), "core": core,
            "seconds": args.seconds, "epochs": args.epochs, "rounds": 0, "comparisons": {}}
    for round_number in range(args.rounds):
        for name in names:
            proc = subprocess.run(["taskset", "-c", str(core)] + base + ["--filter", filter_of(name)],
                                  capture_output=True, text=True)
            if proc.returncode != 0:
                print("failed: %s\n%s" % (name, proc.stderr), file=sys.stderr)
                continue
            result = json.loads(proc.stdout)
            data["sides"] = result["sides"]
            for comp in result["comparisons"]:
                entry = data["comparisons"].setdefault(comp["name"], {
                    "op": comp["op"], "shape": comp["shape"], "runs_per_slice": [], "rounds": []})
                entry["runs_per_slice"].append(comp["runs_per_slice"])
                entry["rounds"].append(comp["epochs"])
        data["rounds"] = round_number + 1
        print("paired: round %d of %d done" % (round_number + 1, args.rounds), file=sys.stderr)
        with open(out, "w") as f:
            json.dump(data, f, separators=(",", ":"))
    if args.modules or args.json:
        print("\n".join(paired_table(data)))
    else:
        render(argparse.Namespace(dir=args.out))


def paired_table_command(args):
    print("\n".join(paired_table(load(args.file))))


def percentile(values, fraction):
    values = sorted(values)
    return values[min(len(values) - 1, max(0, int(round(fraction * (len(values) - 1)))))]


def paired_regimes(comp):
    """The regimes of a comparison: [(label, summary)], one for the whole cell, or the fast and the slow one.
    Each quartet gives one paired ratio, its two slices of side a over its two of side b, and the sides'
    times per node; its slots give the ratio of the sides running first in their pair (a over b) and of
    the sides running second. The epochs of a round each built both trees afresh, the first built turning
    from epoch to epoch: the median ratio of each pair of epochs shows how much the trees' places in
    memory move it."""
    epochs = [epoch for rnd in comp["rounds"] for epoch in rnd]
    quartets = [(i, q) for i, epoch in enumerate(epochs) for q in epoch]
    # The state of the machine, which both sides see: the geometric mean of their times. (Either side's
    # time alone would pick the quartets in which that side happened to be slow.)
    times = [math.sqrt((q[0] + q[3]) * (q[1] + q[2])) / 2 for _, q in quartets]
    floor = percentile(times, 0.05)
    fast = [iq for iq, t in zip(quartets, times) if t <= REGIME_FAST * floor]
    slow = [iq for iq, t in zip(quartets, times) if t > REGIME_SLOW * floor]
    least = max(5, REGIME_SHARE * len(quartets))
    groups = [("fast", fast), ("slow", slow)] if len(fast) >= least and len(slow) >= least else [("", quartets)]
    regimes = []
    for label, group in groups:
        ratio = lambda q: (q[0] + q[3]) / (q[1] + q[2])
        ratios = [ratio(q) for _, q in group]
        lo, mid, hi = quartiles(ratios)
        by_epoch = {}
        for i, q in group:
            by_epoch.setdefault(i, []).append(ratio(q))
        placements = [math.sqrt(statistics.median(by_epoch[i]) * statistics.median(by_epoch[i + 1]))
                      for i in range(0, len(epochs) - 1, 2) if i in by_epoch and i + 1 in by_epoch]
        regimes.append((label, {
            "quartets": len(group), "share": len(group) / len(quartets), "ratio": mid, "q1": lo, "q3": hi,
            "min": min(ratios), "max": max(ratios),
            "placements": [min(placements), max(placements)] if placements else None,
            "a": statistics.median((q[0] + q[3]) / 2 for _, q in group),
            "b": statistics.median((q[1] + q[2]) / 2 for _, q in group),
            "first": statistics.median(q[0] / q[2] for _, q in group),
            "second": statistics.median(q[3] / q[1] for _, q in group),
            "noisy": (hi - lo) / 2 > NOISY_SPREAD * mid or len(group) < NOISY_QUARTETS or
                     (bool(placements) and max(placements) > NOISY_PLACEMENTS * min(placements))}))
    return regimes


def paired_cell(regimes):
    """One cell of the summary table: the median ratio, or each regime's, with the per-node times."""
    parts = []
    for label, r in regimes:
        text = "%.2f [%.2f–%.2f] %s/%s" % (r["ratio"], r["q1"], r["q3"], ns(r["a"]), ns(r["b"]))
        if r["noisy"]:
            text = "noisy (%s)" % text
        elif r["ratio"] > 1.05:
            text = "**%s**" % text
        parts.append(("%s: " % label if label else "") + text)
    return "<br>".join(parts)


def ns(value):
    return "%.0f" % value if value >= 10 else "%.1f" % value


def paired_table(data):
    sides = data.get("sides", ["module", "reference"])
    names = [os.path.basename(s) for s in sides]
    comps = data["comparisons"]
    shapes = [s for s in PAIRED_SHAPES if any(c["shape"] == s for c in comps.values())]
    shapes += sorted({c["shape"] for c in comps.values()} - set(shapes))
    ops = [o for o in PAIRED_OPS + TOOL_OPS if any(c["op"] == o for c in comps.values())]
    out = ["| operation | " + " | ".join(shapes) + " |", "|---|" + "---:|" * len(shapes)]
    detail = ["| operation | shape | regime | quartets | %s/%s median [IQR] | min–max | placements | "
              "ns per node %s / %s | run first / run second |" % (names[0], names[1], names[0], names[1]),
              "|---|---|---|---:|---:|---:|---:|---:|---:|"]
    for op in ops:
        row = []
        for shape in shapes:
            comp = comps.get("%s/%s" % (op, shape))
            if not comp:
                row.append("–")
                continue
            regimes = paired_regimes(comp)
            row.append(paired_cell(regimes))
            for label, r in regimes:
                detail.append("| %s | %s | %s | %d | %.3f [%.3f–%.3f]%s | %.2f–%.2f | %s | %s / %s | %.3f / %.3f |" % (
                    op, shape, label or "all", r["quartets"], r["ratio"], r["q1"], r["q3"],
                    " noisy" if r["noisy"] else "", r["min"], r["max"],
                    "%.2f–%.2f" % tuple(r["placements"]) if r["placements"] else "–", ns(r["a"]), ns(r["b"]),
                    r["first"], r["second"]))
        out.append("| %s | %s |" % (op, " | ".join(row)))
    return out + [""] + detail + [""]


def render_paired(out, data):
    out.append("## Module and reference in one process\n")
    out.append(
        "The module against the plain reference tree, both timed in one process pinned to core %d "
        "(`bench/report.py paired`, %d round%s of %g seconds a cell, a process each). A process builds both trees "
        "one after the other, times them in short slices taken in quartets, module, reference, reference, "
        "module, then the other way round, and builds them afresh %s times, the first built turning: where a "
        "tree lies in memory moves its time, the same code's included. Work that uses its tree up (Build, "
        "Remove, Destroy) gets both trees made afresh, untimed, for every pair of slices. Each quartet gives "
        "one paired ratio, the module's two slices over the reference's; a cell gives the median of those "
        "ratios, their interquartile range in brackets, and the median nanoseconds per node of the module / "
        "the reference, which show the state the machine was in: on a tree larger than the caches, or while "
        "other work on the machine fills them, every node is a miss to memory. Where the quartets fall into "
        "two such states, fast (the two sides' time within %.2f times its best) and slow (past %.2f times it), each "
        "is given. Bold: over 1.05. Noisy, and no finding: a regime whose ratios scatter by more than ±%d%% "
        "(half the interquartile range), or whose medians over two placements of the trees differ by more than "
        "%d%% (the column placements: the lowest and highest).\n" % (
            data["core"], data["rounds"], "s" if data["rounds"] > 1 else "", data["seconds"],
            data.get("epochs", PAIRED_EPOCHS),
            REGIME_FAST, REGIME_SLOW, round(100 * NOISY_SPREAD), round(100 * (NOISY_PLACEMENTS - 1))))
    out.extend(paired_table(data))


def render_paired_control(out, data):
    out.append("### The protocol's control: the reference tree against itself\n")
    out.append("The same runs with the reference tree on both sides (`bench/report.py paired --control`, %d round%s "
               "of %g seconds a cell): what the protocol gives where the code is the same, so the margin within "
               "which a ratio above is no finding.\n" % (data["rounds"], "s" if data["rounds"] > 1 else "",
                                                         data["seconds"]))
    out.extend(paired_table(data))


def run_all(args):
    bench = os.path.join(args.build_dir, "bench", "olk_definition_bench")
    driver = os.path.join(args.build_dir, "bench", "olk_definition_instructions")
    os.makedirs(args.out, exist_ok=True)
    common = dict(bench=bench, jobs=args.jobs, min_time=args.min_time, filter=None)
    run(argparse.Namespace(out=os.path.join(args.out, "timings.json"), rounds=args.rounds, allocators=False,
                           **common))
    shared = dict(common, jobs=SHARED_JOBS, filter="^[A-Za-z]+/%s/(module|reference)(/|$)" % SHARED_SHAPE)
    run(argparse.Namespace(out=os.path.join(args.out, "shared.json"), rounds=args.rounds, allocators=False,
                           **shared))
    run(argparse.Namespace(out=os.path.join(args.out, "allocators.json"), rounds=args.rounds, allocators=True,
                           **common))
    readers(argparse.Namespace(bench=bench, out=os.path.join(args.out, "readers.json"), rounds=args.reader_rounds,
                               min_time=args.min_time))
    instructions(argparse.Namespace(driver=driver, out=os.path.join(args.out, "instructions.json")))
    for control in (True, False):
        paired(argparse.Namespace(build_dir=args.build_dir, out=args.out, rounds=1 if control else 2,
                                  seconds=PAIRED_SECONDS, epochs=PAIRED_EPOCHS, core=None, filter=None, modules=None,
                                  json=None, control=control, sides=None))
    render(argparse.Namespace(dir=args.out))


# Rendering.

def quartiles(values):
    values = sorted(values)
    if len(values) == 1:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def cell(values, scale=1.0, digits=1):
    if not values:
        return "–"
    lo, mid, hi = (v * scale for v in quartiles(values))
    return "%.*f [%.*f–%.*f]" % (digits, mid, digits, lo, digits, hi)


def load(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def by_key(results, counter, allocator="glibc"):
    """(op, shape, tree) -> {round: value}."""
    table = {}
    for r in results:
        if r["error"] or counter not in r or r["allocator"] != allocator:
            continue
        table.setdefault((r["op"], r["shape"], r["tree"]), {})[r["round"]] = r[counter]
    return table


def ratio_values(table, key_a, key_b):
    """a/b for every round that has both."""
    a, b = table.get(key_a, {}), table.get(key_b, {})
    return [a[r] / b[r] for r in a if r in b and b[r]]


def spread_of(values):
    lo, mid, hi = quartiles(values)
    return (hi - lo) / 2 / mid if mid else 0


def render_timings(out, data):
    table = by_key(data["results"], "per_node")
    trees = [t for t in TREES if any(k[2] == t for k in table)]
    missed, spreads = [], []
    out.append("## Time per node\n")
    out.append("Nanoseconds per node, median [interquartile range] over %d rounds. Ratios are taken within each "
               "round, then summarised the same way: module/reference under 1 means the module is faster; "
               "peer/module over 1 means the module is that many times faster than the peer. BuildBlind appends "
               "without looking the identifier up, which gives other semantics than add-or-update (a second "
               "child under the same name); it is listed for the trees that offer it.\n" % data["rounds"])
    for shape in SHAPES:
        if not any(k[1] == shape for k in table):
            continue
        out.append("### %s\n" % shape)
        out.append("| operation | " + " | ".join(trees) + " |")
        out.append("|---|" + "---:|" * len(trees))
        for op in OPS:
            if not any((op, shape, t) in table for t in trees):
                continue
            row = [cell(list(table.get((op, shape, t), {}).values()), 1e9) for t in trees]
            out.append("| %s | %s |" % (op, " | ".join(row)))
        out.append("")
        out.append("| operation | module/reference | " + " | ".join("%s/module" % p for p in trees[2:]) + " |")
        out.append("|---|---:|" + "---:|" * len(trees[2:]))
        for op in OPS:
            if (op, shape, "module") not in table and op != "BuildBlind":
                continue
            module_key = (op if op != "BuildBlind" else "Build", shape, "module")
            ref = ratio_values(table, (op, shape, "module"), (op, shape, "reference"))
            row = [cell(ref, 1, 2)]
            if ref:
                spreads.append((spread_of(ref), "%s/%s module/reference" % (op, shape)))
            for peer in trees[2:]:
                values = ratio_values(table, (op, shape, peer), module_key)
                row.append(cell(values, 1, 2))
                if values:
                    spreads.append((spread_of(values), "%s/%s %s/module" % (op, shape, peer)))
                if op in KEYED_OPS and values and statistics.median(values) <= 1.0:
                    missed.append("%s on %s: %s is %.2f× the module's time" % (op, shape, peer,
                                                                               statistics.median(values)))
            target = REFERENCE_TARGET.get(op, REFERENCE_TARGET_DEFAULT)
            if ref and shape in TARGET_SHAPES and op != "BuildBlind" and statistics.median(ref) > target:
                missed.append("%s on %s: module/reference %.2f > %.2f" % (op, shape, statistics.median(ref), target))
            out.append("| %s | %s |" % (op if op != "BuildBlind" else "BuildBlind (peer) vs Build (module)",
                                       " | ".join(row)))
        out.append("")
    spreads.sort(reverse=True)
    within = sum(1 for s, _ in spreads if s <= 0.05)
    out.append("Stability: %d of %d ratios have a half interquartile range within ±5%%; the widest: %s.\n" % (
        within, len(spreads), "; ".join("%s ±%.1f%%" % (name, 100 * s) for s, name in spreads[:5])))
    out.append("Targets missed: " + ("; ".join(missed) if missed else "none") + ".\n")

    render_by_shape(out, data, trees, "faults_per_node", "Build", 3, "## Page faults per node while building\n",
                    "A fresh tree touches fresh memory; the kernel's work for it is part of Build's time. Faults "
                    "per node added, from getrusage.\n")
    render_by_shape(out, data, trees, "bytes_per_node", "Memory", 0, "## Heap bytes per node\n",
                    "From malloc's own count (glibc's mallinfo2), its per-block overhead included.\n")
    chain = [(op, list(table.get((op, "chain-1000000", "module"), {}).values()))
             for op in ("ChainBuildAndDestroy", "ChainSearchMiss")]
    if any(v for _, v in chain):
        out.append("A chain of 10^6 nodes, one below the other (the module only; the recursive trees overflow "
                   "their stack): build and destroy %s ns a node, a search that finds nothing %s ns a node.\n" % (
                       cell(chain[0][1], 1e9), cell(chain[1][1], 1e9)))
    return table


def render_shared(out, alone, shared):
    """module/reference on one shape, measured alone and several at a time."""
    a, b = by_key(alone["results"], "per_node"), by_key(shared["results"], "per_node")
    shape = SHARED_SHAPE
    out.append("## Alone and %d at a time\n" % shared.get("jobs", SHARED_JOBS))
    out.append("module/reference on %s, median [interquartile range] over the rounds: measured alone, one "
               "process at a time (the figures above), and with %d processes at a time, each on a core of its "
               "own, sharing the machine's caches and memory. The ratio between the trees is not a property of "
               "the code alone: a user measuring alone sees the first column.\n" % (
                   shape, shared.get("jobs", SHARED_JOBS)))
    out.append("| operation | alone | %d at a time |" % shared.get("jobs", SHARED_JOBS))
    out.append("|---|---:|---:|")
    for op in OPS:
        ratios = [ratio_values(t, (op, shape, "module"), (op, shape, "reference")) for t in (a, b)]
        if any(ratios):
            out.append("| %s | %s | %s |" % (op, cell(ratios[0], 1, 2), cell(ratios[1], 1, 2)))
    out.append("")


def render_by_shape(out, data, trees, counter, op, digits, title, intro):
    """A table of one counter of one operation, a row for each shape that has it, a column for each tree."""
    table = by_key(data["results"], counter)
    if not table:
        return
    out.append(title)
    out.append(intro)
    out.append("| shape | " + " | ".join(trees) + " |")
    out.append("|---|" + "---:|" * len(trees))
    for shape in SHAPES:
        row = [cell(list(table.get((op, shape, t), {}).values()), 1, digits) for t in trees]
        if any(c != "–" for c in row):
            out.append("| %s | %s |" % (shape, " | ".join(row)))
    out.append("")


def render_allocators(out, data):
    out.append("## The host's allocator\n")
    out.append("The module allocates through the host's operator new, and so through the host's malloc: the "
               "same runs with mimalloc or jemalloc preloaded (LD_PRELOAD) change the module's times as they "
               "change the reference tree's. Nanoseconds per node, median [interquartile range] over %d rounds; "
               "the ratio is each allocator's time over glibc's, within each round.\n" % data["rounds"])
    allocators = [a for a in ["glibc", "mimalloc", "jemalloc"] if any(r["allocator"] == a for r in data["results"])]
    per = {}
    for r in data["results"]:
        if not r["error"] and "per_node" in r:
            per.setdefault((r["op"], r["shape"], r["tree"], r["allocator"]), {})[r["round"]] = r["per_node"]
    out.append("| operation | shape | tree | " + " | ".join(allocators) + " | " +
               " | ".join("%s/glibc" % a for a in allocators[1:]) + " |")
    out.append("|---|---|---|" + "---:|" * (2 * len(allocators) - 1))
    for shape in ALLOCATOR_SHAPES:
        for op in ALLOCATOR_OPS:
            for tree in ALLOCATOR_TREES:
                if (op, shape, tree, "glibc") not in per:
                    continue
                row = [cell(list(per.get((op, shape, tree, a), {}).values()), 1e9) for a in allocators]
                base = per[(op, shape, tree, "glibc")]
                for a in allocators[1:]:
                    other = per.get((op, shape, tree, a), {})
                    row.append(cell([other[r] / base[r] for r in other if r in base], 1, 2))
                out.append("| %s | %s | %s | %s |" % (op, shape, tree, " | ".join(row)))
    out.append("")


def render_readers(out, data):
    out.append("## Many readers\n")
    out.append("Threads searching (a search that finds nothing) and looking every node up, all in one shared "
               "tree, not pinned. Throughput in millions of nodes a second for all threads together, median "
               "[interquartile range] over %d rounds; efficiency is the throughput over N times that of one "
               "thread, within each round.\n" % data["rounds"])
    per = {}
    for r in data["results"]:
        if not r["error"] and "items_per_second" in r:
            per.setdefault((r["shape"], r["tree"], r["threads"]), {})[r["round"]] = r["items_per_second"]
    keys = sorted({(s, t) for s, t, _ in per}, key=lambda k: (k[0], TREES.index(k[1]) if k[1] in TREES else len(TREES)))
    threads = sorted({n for _, _, n in per})
    out.append("| shape | tree | " + " | ".join("%d thread%s" % (n, "s" if n > 1 else "") for n in threads) + " |")
    out.append("|---|---|" + "---:|" * len(threads))
    for shape, tree in keys:
        row = [cell(list(per.get((shape, tree, n), {}).values()), 1e-6) for n in threads]
        out.append("| %s | %s | %s |" % (shape, tree, " | ".join(row)))
        one = per.get((shape, tree, 1), {})
        eff = []
        for n in threads:
            values = per.get((shape, tree, n), {})
            eff.append(cell([values[r] / (n * one[r]) for r in values if r in one], 1, 2))
        out.append("| | efficiency | %s |" % " | ".join(eff))
    out.append("")


def render_instructions(out, counted):
    trees = [t for t in TREES if any(t in row for row in counted["per_node"].values())]
    out.append("## Instructions per node\n")
    out.append("Callgrind, on complete-%d (`bench/report.py instructions`): exact and repeatable.\n" %
               counted["nodes"])
    out.append("| operation | " + " | ".join(trees) + " | module/reference |")
    out.append("|---|" + "---:|" * (len(trees) + 1))
    for op in OPS:
        row = counted["per_node"].get(op)
        if not row:
            continue
        m, r = row.get("module"), row.get("reference")
        out.append("| %s | %s | %s |" % (op, " | ".join("%.0f" % row[t] if t in row else "–" for t in trees),
                                         "%.3f" % (m / r) if m and r else "–"))
    out.append("")
    if counted.get("cache"):
        size, ways, line = counted["last_level_cache"]
        out.append("## Cache misses per node\n")
        out.append("Callgrind's cache simulation on %s, far larger than the last-level cache (simulated as this "
                   "machine's: %d MiB, %d-way, %d-byte lines): misses in the first-level data cache and in the "
                   "last-level cache, each read that goes to memory. One pass of each operation.\n" % (
                       counted["cache_shape"], size // (1024 * 1024), ways, line))
        out.append("| operation | " + " | ".join("%s L1 / LL" % t for t in trees) + " |")
        out.append("|---|" + "---:|" * len(trees))
        for op in OPS:
            row = counted["cache"].get(op)
            if not row:
                continue
            out.append("| %s | %s |" % (op, " | ".join(
                "%.2f / %.2f" % (row[t]["D1mr"], row[t]["DLmr"]) if t in row else "–" for t in trees)))
        out.append("")


def render(args):
    timings = load(os.path.join(args.dir, "timings.json"))
    out = ["# Benchmark results\n",
           "Made by `python3 bench/report.py all build/release` (see bench/README.md).\n"]
    paired_data = load(os.path.join(args.dir, "paired.json"))
    if paired_data:
        render_paired(out, paired_data)
        control = load(os.path.join(args.dir, "paired-control.json"))
        if control:
            render_paired_control(out, control)
    if timings:
        ctx = timings["context"]
        jobs = timings.get("jobs", 1)
        out.append("Machine as Google Benchmark reports it: %d × %.0f MHz, %s; each run pinned to a core, %s.\n" % (
            ctx.get("num_cpus", 0), ctx.get("mhz_per_cpu", 0),
            ctx.get("library_build_type", "?") + " build of Google Benchmark",
            "one at a time with nothing else running" if jobs == 1 else "%d at a time, each on a core of its own "
            "(the fast mode: they share the machine's caches and memory)" % jobs))
        table = render_timings(out, timings)
        chart(table, os.path.join(args.dir, "build.svg"))
        shared = load(os.path.join(args.dir, "shared.json"))
        if shared:
            render_shared(out, timings, shared)
    allocators = load(os.path.join(args.dir, "allocators.json"))
    if allocators:
        render_allocators(out, allocators)
    reader_data = load(os.path.join(args.dir, "readers.json"))
    if reader_data:
        render_readers(out, reader_data)
    counted = load(os.path.join(args.dir, "instructions.json"))
    if counted:
        render_instructions(out, counted)
    with open(os.path.join(args.dir, "report.md"), "w") as f:
        f.write("\n".join(out))


def chart(table, path):
    """Per-node time of building complete trees against their size, one line per tree, log-log."""
    width, height, left, right, top, bottom = 640, 400, 70, 130, 30, 50
    colours = {"module": "#d62728", "reference": "#1f77b4", "ptree": "#2ca02c", "json": "#9467bd",
               "pugixml": "#ff7f0e", "rapidjson": "#8c564b"}
    sizes = [int(s.split("-")[1]) for s in SHAPES if s.startswith("complete")]
    series = {}
    for tree in TREES:
        pts = []
        for size in sizes:
            values = list(table.get(("Build", "complete-%d" % size, tree), {}).values())
            if values:
                pts.append((size, statistics.median(values) * 1e9))
        if pts:
            series[tree] = pts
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
           '<text x="%d" y="18" font-size="14">Building a complete tree (add-or-update): time per node, ns</text>'
           % left]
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
    for i, (tree, pts) in enumerate(series.items()):
        colour = colours[tree]
        out.append('<polyline fill="none" stroke="%s" stroke-width="2" points="%s"/>' % (
            colour, " ".join("%.1f,%.1f" % (px(s), py(v)) for s, v in pts)))
        for s, v in pts:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(s), py(v), colour))
        out.append('<text x="%d" y="%d" fill="%s">%s</text>' % (width - right + 10, top + 20 + 18 * i, colour, tree))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p_all = sub.add_parser("all")
    p_all.add_argument("build_dir")
    p_all.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    p_all.add_argument("--rounds", type=int, default=3)
    p_all.add_argument("--reader-rounds", type=int, default=3)
    p_all.add_argument("--jobs", type=int, default=1)
    p_all.add_argument("--min-time", type=float, default=0.3)
    p_run = sub.add_parser("run")
    p_run.add_argument("bench")
    p_run.add_argument("out")
    p_run.add_argument("--rounds", type=int, default=3)
    p_run.add_argument("--jobs", type=int, default=1)
    p_run.add_argument("--min-time", type=float, default=0.3)
    p_run.add_argument("--filter")
    p_run.add_argument("--allocators", action="store_true")
    p_readers = sub.add_parser("readers")
    p_readers.add_argument("bench")
    p_readers.add_argument("out")
    p_readers.add_argument("--rounds", type=int, default=5)
    p_readers.add_argument("--min-time", type=float, default=0.3)
    p_count = sub.add_parser("instructions")
    p_count.add_argument("driver")
    p_count.add_argument("out")
    p_paired = sub.add_parser("paired")
    p_paired.add_argument("build_dir")
    p_paired.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results"))
    p_paired.add_argument("--rounds", type=int, default=2)
    p_paired.add_argument("--seconds", type=float, default=PAIRED_SECONDS)
    p_paired.add_argument("--epochs", type=int, default=PAIRED_EPOCHS)
    p_paired.add_argument("--core", type=int)
    p_paired.add_argument("--filter")
    p_paired.add_argument("--modules", nargs=2)
    p_paired.add_argument("--json")
    p_paired.add_argument("--control", action="store_true")
    p_paired.add_argument("--sides")
    p_paired_table = sub.add_parser("paired-table")
    p_paired_table.add_argument("file")
    p_render = sub.add_parser("render")
    p_render.add_argument("dir")
    args = parser.parse_args()
    {"all": run_all, "run": run, "readers": readers, "instructions": instructions, "paired": paired,
     "paired-table": paired_table_command, "render": render}[args.command](args)


if __name__ == "__main__":
    main()
