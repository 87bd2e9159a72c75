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
      writes the instructions per node of every operation, and of the tools
      of the module and the peers with their heap blocks per node: exact
      and repeatable, where the timings of a shared machine are not.
  bench/report.py paired BUILD_DIR [--out DIR] [--rounds R] [--seconds S] [--epochs E]
          [--epoch-quartets Q] [--core C] [--filter REGEX] [--modules A.so B.so] [--sides X,Y]
          [--json FILE]
      Times two sides in one process (olk_definition_paired): by default the
      module against the reference tree, each tool against hand-written
      code and against each peer's own. One process per cell, pinned to core
      C (by default the highest), and beside it, on the same core, one of its
      control, side b against itself; R rounds (2) over all cells, each
      process S seconds (4) or longer, in which both sides are built afresh E
      times (8), taking at least Q quartets (2) each time: R * E / 2
      placements a cell (8). Without --filter, every operation, tool and
      peer's tool on the paired shapes. Writes DIR/paired.json and renders
      DIR/report.md. With --modules, two builds of the module against each
      other instead (DIR/paired-modules.json); --sides a,reference with them
      times the build A against the reference tree, as the module is by
      default (a build of another commit, say, beside this one's). With
      --modules or --json FILE, the table is printed and report.md left as
      it is.
  bench/report.py paired-table FILE
      Prints the table of a paired run's JSON, each cell with its control.
  bench/report.py quote RUN.json... [--out FILE]
      Writes every finding of the runs (every regime of a cell not noisy by
      the protocol's rules) into bench/results/quoted.json: the figures the
      READMEs publish. A cell that a later run measured again is quoted from
      that run alone.
  bench/report.py check [BUILD_DIR] [--quoted FILE] [--filter REGEX] [--rounds R] [--core C]
          [--json FILE] [--from RUN.json]
      Re-runs the cells of the quoted file (those matching REGEX), each with
      its control and the settings of the run it was published from, and
      prints which reproduce and which no longer do; exits with 1 if any no
      longer does. --from judges a run made already instead.
  bench/report.py summary [--quoted FILE] [--filter REGEX]
      Prints per operation the range of the quoted figures over the shapes,
      and of their controls.
  bench/report.py render DIR
      Reads DIR/{paired,paired-check,quoted,timings,allocators,readers,
      instructions}.json and writes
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
# valgrind runs of bench/report.py instructions at a time: the machine is shared.
INSTRUCTION_JOBS = 4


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
    not built in: with cache_sim the instructions and the misses in the first-level and the last-level data
    cache, without it the instructions and the simulated mispredictions of conditional branches."""
    with tempfile.NamedTemporaryFile(suffix=".callgrind") as out_file:
        cmd = ["valgrind", "--tool=callgrind", "--toggle-collect=*olkMeasure*",
               "--callgrind-out-file=" + out_file.name]
        if cache_sim:
            cmd += ["--cache-sim=yes", "--LL=%d,%d,%d" % last_level_cache()]
        else:
            cmd += ["--branch-sim=yes"]
        proc = subprocess.run(cmd + [driver, tree, shape, str(passes)], capture_output=True, text=True)
        if proc.returncode != 0:
            return None, None
        nodes = int(re.search(r"nodes (\d+)", proc.stdout).group(1))
        events = "Ir,D1mr,DLmr" if cache_sim else "Ir,Bcm"
        annotate = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", "--show=" + events,
                                   out_file.name], check=True, capture_output=True, text=True).stdout
    counts = {}
    for line in annotate.splitlines():
        m = re.match(r"\s*(.*?)\s+\S*olkMeasure(\w+)<olk::bench::\w+[,>]", line)
        if m:
            # Each event a count and its share, "1,234 (5.6%)", or "." where it is none.
            values = [int(v.replace(",", "") or 0) for v in re.findall(r"([\d,]+)\s+\([^)]*\)|(?<!\S)\.(?!\S)",
                                                                        m.group(1))]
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
    """Per node: passes over the whole tree, or one pass over what is built, removed, destroyed or copied."""
    divisor = {"Build": nodes - 1, "Destroy": nodes, "Remove": nodes - 1, "PeerCopy": nodes}.get(op) or \
        nodes * passes
    return value / divisor


def dhat_allocations(driver, tree, shape, passes):
    """Per operation, the heap blocks and bytes its olkMeasure function allocates, per node, as valgrind's DHAT
    counts them (every allocation, through operator new or malloc); None if the tree is not built in. (The
    call counts of callgrind are no count of allocations: it takes some jumps within malloc for calls.)"""
    with tempfile.NamedTemporaryFile(suffix=".dhat") as out_file:
        # Call stacks deep enough to reach the olkMeasure function from within the peers' recursions.
        proc = subprocess.run(["valgrind", "--tool=dhat", "--num-callers=200", "--dhat-out-file=" + out_file.name,
                               driver, tree, shape, str(passes)], capture_output=True, text=True)
        if proc.returncode != 0:
            return None
        nodes = int(re.search(r"nodes (\d+)", proc.stdout).group(1))
        with open(out_file.name) as f:
            dhat = json.load(f)
    totals = {}
    for pp in dhat["pps"]:
        for frame in pp["fs"]:
            m = re.search(r"olkMeasure(\w+)<olk::bench::", dhat["ftbl"][frame])
            if m:
                total = totals.setdefault(m.group(1), [0, 0])
                total[0] += pp["tbk"]
                total[1] += pp["tb"]
                break
    return {op: {"blocks": per_node(op, blocks, nodes, passes), "bytes": per_node(op, size, nodes, passes)}
            for op, (blocks, size) in totals.items()}


def instructions(args):
    """Instructions per node on complete-10000 (10 passes), and cache misses per node on complete-1000000
    (1 pass), where the tree is far larger than the last-level cache; for the tools of the module and the
    peers, the allocations per node too (complete-10000). At most INSTRUCTION_JOBS valgrind runs at a time."""
    result = {"passes": 10, "per_node": {}, "cache_shape": "complete-1000000", "cache": {},
              "last_level_cache": last_level_cache(), "allocations": {}}
    jobs = []
    for tree in TREES:
        jobs.append((tree, "complete-10000", 10, False, None))
        jobs.append((tree, "complete-1000000", 1, True, None))
        if tree == "module" or tree in PEERS_WITH_TOOLS:
            jobs.append((tree, "complete-10000", 10, False, "allocations"))

    todo, outcomes, lock = queue.Queue(), [], threading.Lock()
    for job in jobs:
        todo.put(job)

    def worker():
        while True:
            try:
                job = todo.get_nowait()
            except queue.Empty:
                return
            tree, shape, passes, cache_sim, op = job
            if op:
                outcome = (job, None, dhat_allocations(args.driver, tree, shape, passes))
            else:
                outcome = (job,) + callgrind_counts(args.driver, tree, shape, passes, cache_sim)
            with lock:
                outcomes.append(outcome)

    threads = [threading.Thread(target=worker) for _ in range(INSTRUCTION_JOBS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (tree, shape, passes, cache_sim, op), nodes, counts in outcomes:
        if op:
            for tool, allocated in (counts or {}).items():
                result["allocations"].setdefault(tool, {})[tree] = allocated
            continue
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
                result.setdefault("mispredicted", {}).setdefault(op, {})[tree] = per_node(op, values[1], nodes,
                                                                                          passes)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)


# The paired protocol: two sides in one process, each cell beside its control.

# Seconds each process of the paired protocol runs its comparison for, at least.
PAIRED_SECONDS = 4
# Times each process builds both sides afresh. Two epochs, one with each side built first, make a placement: the
# unit of independence, since where the trees lie in memory moves a side's time for as long as they live.
PAIRED_EPOCHS = 8
# Quartets each epoch takes at least, however long they take (a quartet on a tree of 10^6 nodes can take a second).
PAIRED_EPOCH_QUARTETS = 2
# Rounds over all cells: PAIRED_ROUNDS * PAIRED_EPOCHS / 2 placements a cell, 8 by default.
PAIRED_ROUNDS = 2
PAIRED_OPS = ["Build", "Update", "Lookup", "SearchMiss", "SearchDeep", "Owner", "Remove", "Destroy"]
# The tools of Tools.hpp against the code a host writes by hand, and the destruction of deep trees against the
# former work list (olk_definition_paired's comparisons beyond the operations).
TOOL_OPS = ["Walk", "Count", "Copy", "Equal", "PathJoin", "OutlineRead", "GraftCopy", "DestroyDeep"]
# The tools against each peer's own: PeerWalk/pugixml, and so on.
PEERS_WITH_TOOLS = ["pugixml", "json", "ptree"]
PEER_TOOLS = ["PeerWalk", "PeerCount", "PeerPrint", "PeerCopy", "PeerEqual"]
PEER_OPS = ["%s/%s" % (tool, peer) for tool in PEER_TOOLS for peer in PEERS_WITH_TOOLS]
PAIRED_SHAPES = ["complete-10000", "complete-100000", "complete-1000000", "skewed-100000", "wide-20000"]
DEEP_SHAPES = ["chain-100000", "comb-100000"]
# A quartet belongs to the fast regime when the time per node of the two
# sides (their geometric mean) is within REGIME_FAST of the cell's floor (its
# 5th percentile), to the slow one past REGIME_SLOW; a cell shows both when
# each holds at least REGIME_SHARE of its quartets (and 5).
REGIME_FAST, REGIME_SLOW, REGIME_SHARE = 1.25, 1.5, 0.10
# The rules that make a regime noisy, no finding (judge() applies them):
#   quartets      fewer than NOISY_QUARTETS quartets
#   placements    fewer than MIN_PLACEMENTS placements (pairs of epochs, one with each side built first, both
#                 with quartets in the regime): its quartets may all share one placement of the trees
#   placements differ   the medians of its placements differ by more than a factor NOISY_PLACEMENTS
#   scatter       half the interquartile range of its ratios over NOISY_SPREAD of their median
#   order         the ratio of the sides that ran first in their pair and that of the sides that ran second
#                 differ by more than those of the cell's control do, by a factor ORDER_MARGIN
#   control noisy the cell's control, the same code on both sides in the same run, is noisy itself
#   control off   the control's median is further than CONTROL_MARGIN from 1: the protocol is biased there
NOISY_SPREAD, NOISY_QUARTETS, NOISY_PLACEMENTS, MIN_PLACEMENTS = 0.10, 8, 1.2, 2
ORDER_MARGIN, CONTROL_MARGIN = 1.05, 1.05
# bench/report.py check: a published figure reproduces when the re-run's is no noisier and within a factor
# CHECK_TOLERANCE of it, widened by how far either run's control is from 1.
CHECK_TOLERANCE = 1.05
QUOTED_FILE = "quoted.json"


def paired_exe(build_dir):
    return os.path.join(build_dir, "bench", "olk_definition_paired")


def paired_base(exe, args):
    """The runner's command line but for --filter and --control."""
    base = [exe, "--seconds", "%g" % args.seconds, "--epochs", str(args.epochs), "--min-quartets",
            str(args.epoch_quartets * args.epochs)]
    if getattr(args, "modules", None):
        base += ["--modules"] + [os.path.abspath(m) for m in args.modules]
    if getattr(args, "sides", None):
        base += ["--sides", args.sides]
    return base


def default_cell(name):
    """Whether a comparison belongs to the full paired table: every operation, tool and peer's tool on the
    paired shapes, and the deep trees."""
    op, _, shape = name.rpartition("/")
    return (op in PAIRED_OPS + TOOL_OPS + PEER_OPS) and shape in PAIRED_SHAPES + DEEP_SHAPES


def paired_names(base, filter_regex):
    names = subprocess.run(base + ["--list", "--filter", filter_regex or "."], check=True, capture_output=True,
                           text=True).stdout.split()
    return names if filter_regex else [n for n in names if default_cell(n)]


def paired_process(base, core, name, control):
    """One process of the runner for one comparison: its result, or None if it failed."""
    cmd = ["taskset", "-c", str(core)] + base + ["--filter", filter_of(name)] + (["--control"] if control else [])
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        print("failed: %s%s\n%s" % (name, " (control)" if control else "", proc.stderr), file=sys.stderr)
        return None
    return json.loads(proc.stdout)


def paired_run(base, core, names, rounds, out, extra=None):
    """Runs each comparison and its control, each a process of its own, back to back on one core, the one that
    runs first turning from cell to cell and round to round, so that both see the machine in the same state;
    writes the data to out after every round and returns it."""
    data = {"command": "taskset -c %d %s --filter '^NAME$' [--control]" % (core, " ".join(base)), "core": core,
            "rounds": 0, "comparisons": {}, "controls": {}}
    data.update(extra or {})
    for round_number in range(rounds):
        for index, name in enumerate(names):
            order = (False, True) if (index + round_number) % 2 == 0 else (True, False)
            for control in order:
                result = paired_process(base, core, name, control)
                if result is None:
                    continue
                data["control_sides" if control else "sides"] = result["sides"]
                for comp in result["comparisons"]:
                    entry = data["controls" if control else "comparisons"].setdefault(comp["name"], {
                        "op": comp["op"], "shape": comp["shape"], "runs_per_slice": [], "rounds": []})
                    entry["runs_per_slice"].append(comp["runs_per_slice"])
                    entry["rounds"].append(comp["epochs"])
                    if "bytes_per_node" in comp:
                        entry["bytes_per_node"] = comp["bytes_per_node"]
        data["rounds"] = round_number + 1
        print("paired: round %d of %d done" % (round_number + 1, rounds), file=sys.stderr)
        with open(out, "w") as f:
            json.dump(data, f, separators=(",", ":"))
    return data


def paired(args):
    exe = paired_exe(args.build_dir)
    core = args.core if args.core is not None else cores_for(1)[0]
    base = paired_base(exe, args)
    names = paired_names(base, args.filter)
    out = args.json or os.path.join(args.out, "paired-modules.json" if args.modules else "paired.json")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    data = paired_run(base, core, names, args.rounds, out, {
        "seconds": args.seconds, "epochs": args.epochs, "epoch_quartets": args.epoch_quartets,
        "modules": args.modules, "side_option": args.sides})
    if args.modules or args.json:
        print("\n".join(paired_table(data)))
    else:
        render(argparse.Namespace(dir=args.out))


def paired_table_command(args):
    print("\n".join(paired_table(load(args.file), rerun=load(args.check) if args.check else None)))


def percentile(values, fraction):
    values = sorted(values)
    return values[min(len(values) - 1, max(0, int(round(fraction * (len(values) - 1)))))]


def quartet_ratio(q):
    """A quartet [a, b, b, a] in nanoseconds per node: side a's two slices over side b's."""
    return (q[0] + q[3]) / (q[1] + q[2])


def quartets_of(comp):
    """Every quartet of a comparison as ((round, epoch), quartet)."""
    return [((r, e), q) for r, rnd in enumerate(comp["rounds"]) for e, epoch in enumerate(rnd) for q in epoch]


def summary(group):
    """The figures of a group of quartets [((round, epoch), quartet)]: the median paired ratio and its quartiles,
    the medians of its placements (epochs 2k and 2k+1 of a round, the first built side turning, each with
    quartets in the group: the geometric mean of their medians), the sides' median times, and the ratios of
    the sides running first in their pair (a over b) and of those running second."""
    ratios = [quartet_ratio(q) for _, q in group]
    lo, mid, hi = quartiles(ratios)
    by_epoch = {}
    for key, q in group:
        by_epoch.setdefault(key, []).append(quartet_ratio(q))
    placements = []
    for (r, e) in sorted(by_epoch):
        if e % 2 == 0 and (r, e + 1) in by_epoch:
            placements.append(math.sqrt(statistics.median(by_epoch[(r, e)]) *
                                        statistics.median(by_epoch[(r, e + 1)])))
    return {"quartets": len(group), "ratio": mid, "q1": lo, "q3": hi, "min": min(ratios), "max": max(ratios),
            "placements": placements,
            "a": statistics.median((q[0] + q[3]) / 2 for _, q in group),
            "b": statistics.median((q[1] + q[2]) / 2 for _, q in group),
            "first": statistics.median(q[0] / q[2] for _, q in group),
            "second": statistics.median(q[3] / q[1] for _, q in group)}


def split_regimes(comp):
    """[(label, group)]: one group of all quartets (label ""), or the fast and the slow one. The state of the
    machine, which both sides see, is the geometric mean of their times (either side's time alone would pick
    the quartets in which that side happened to be slow)."""
    quartets = quartets_of(comp)
    times = [math.sqrt((q[0] + q[3]) * (q[1] + q[2])) / 2 for _, q in quartets]
    floor = percentile(times, 0.05)
    fast = [kq for kq, t in zip(quartets, times) if t <= REGIME_FAST * floor]
    slow = [kq for kq, t in zip(quartets, times) if t > REGIME_SLOW * floor]
    least = max(5, REGIME_SHARE * len(quartets))
    if len(fast) >= least and len(slow) >= least:
        return [("fast", fast), ("slow", slow)]
    return [("", quartets)]


def noisy_reasons(r, control=None, is_control=False):
    """Why a regime's summary r is no finding, by the rules above; control is the summary of the same regime
    of the cell's control (judged already), or None where there is none. A control itself is judged without
    the rules that need a control: the order of the sides is what it measures for its cell."""
    reasons = []
    if r["quartets"] < NOISY_QUARTETS:
        reasons.append("quartets")
    if len(r["placements"]) < MIN_PLACEMENTS:
        reasons.append("placements")
    elif max(r["placements"]) > NOISY_PLACEMENTS * min(r["placements"]):
        reasons.append("placements differ")
    if (r["q3"] - r["q1"]) / 2 > NOISY_SPREAD * r["ratio"]:
        reasons.append("scatter")
    gap = abs(math.log(r["first"] / r["second"]))
    control_gap = abs(math.log(control["first"] / control["second"])) if control else 0.0
    if not is_control and gap > control_gap + math.log(ORDER_MARGIN):
        reasons.append("order")
    if control is not None:
        if control["noisy"]:
            reasons.append("control noisy")
        elif abs(math.log(control["ratio"])) > math.log(CONTROL_MARGIN):
            reasons.append("control off")
    return reasons


def control_for(label, control_regimes):
    """The control's summary to judge a regime by: the control's regime of the same label, else its whole cell."""
    if not control_regimes:
        return None
    by_label = dict(control_regimes)
    return by_label.get(label) or by_label.get("") or control_regimes[-1][1]


def judged(comp, control_comp=None, is_control=False):
    """The regimes of a comparison, each [(label, summary)] with summary["reasons"] and ["noisy"] set, and
    summary["control"] the control's summary it was judged by (None without a control)."""
    control_regimes = None
    if control_comp:
        whole = summary(quartets_of(control_comp))
        whole["reasons"] = noisy_reasons(whole, is_control=True)
        whole["noisy"] = bool(whole["reasons"])
        control_regimes = judged(control_comp, is_control=True) + [("all", whole)]
    regimes = []
    for label, group in split_regimes(comp):
        r = summary(group)
        r["share"] = len(group) / max(1, len(quartets_of(comp)))
        r["control"] = control_for(label, control_regimes)
        r["reasons"] = noisy_reasons(r, r["control"], is_control)
        r["noisy"] = bool(r["reasons"])
        regimes.append((label, r))
    return regimes


def ns(value):
    return "%.0f" % value if value >= 10 else "%.1f" % value


def figure_text(r):
    return "%.2f [%.2f–%.2f] %s/%s" % (r["ratio"], r["q1"], r["q3"], ns(r["a"]), ns(r["b"]))


def control_text(r):
    c = r.get("control")
    return "" if c is None else ", c %.2f%s" % (c["ratio"], "†" if c["noisy"] else "")


def paired_cell(regimes, rerun_regimes=None):
    """One cell of the summary table: the median ratio of each regime, its quartiles and the sides' times per
    node, and its control's median (c; † where the control is noisy); a noisy regime with its reasons. With
    the regimes of a re-run, each finding is marked ✓ where the re-run reproduces it, else ✗ with the
    re-run's median."""
    parts = []
    for label, r in regimes:
        text = figure_text(r) + control_text(r)
        if r["noisy"]:
            text = "noisy: %s (%s)" % (", ".join(r["reasons"]), text)
        elif r["ratio"] > 1.05:
            text = "**%s**" % text
        if rerun_regimes is not None and not r["noisy"]:
            cell = {"regime": label, "ratio": r["ratio"], "control": r["control"]["ratio"] if r["control"] else None}
            ok, compared, _ = verdict(cell, rerun_regimes)
            text += " ✓" if ok else " ✗ %s" % " ".join(
                "%s%.2f%s" % ("%s " % l if l and len(compared) > 1 else "", s["ratio"], "†" if s["noisy"] else "")
                for l, s in compared)
        parts.append(("%s: " % label if label else "") + text)
    return "<br>".join(parts)


def side_names(data, op):
    sides = [os.path.basename(s) for s in data.get("sides", ["module", "reference"])]
    if "/" in op:  # a peer's tool: the peer is side b
        sides[1] = op.split("/", 1)[1]
    return sides


def paired_table(data, control_only=False, rerun=None):
    """The summary table of a run (a row an operation, a column a shape) and the detail table (a row a regime,
    with its control and the reasons a regime is noisy); with the data of a re-run, each finding marked by
    whether the re-run reproduces it."""
    comps = data["controls"] if control_only else data["comparisons"]
    controls = {} if control_only else data.get("controls", {})
    shapes = [s for s in PAIRED_SHAPES if any(c["shape"] == s for c in comps.values())]
    shapes += sorted({c["shape"] for c in comps.values()} - set(shapes))
    known = PAIRED_OPS + TOOL_OPS + PEER_OPS
    ops = [o for o in known if any(c["op"] == o for c in comps.values())]
    ops += sorted({c["op"] for c in comps.values()} - set(ops))
    out = ["| operation | " + " | ".join(shapes) + " |", "|---|" + "---:|" * len(shapes)]
    detail = ["| operation | shape | regime | quartets | a/b median [IQR] | min–max | placements (n: lowest–highest) "
              "| ns per node a / b | run first / run second | control median [IQR] | control first / second "
              "| noisy |",
              "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    for op in ops:
        row = []
        for shape in shapes:
            name = "%s/%s" % (op, shape)
            comp = comps.get(name)
            if not comp:
                row.append("–")
                continue
            regimes = judged(comp, controls.get(name), is_control=control_only)
            rerun_comp = rerun["comparisons"].get(name) if rerun else None
            row.append(paired_cell(regimes, judged(rerun_comp, rerun.get("controls", {}).get(name))
                                   if rerun_comp else None))
            for label, r in regimes:
                c = r["control"]
                p = r["placements"]
                detail.append("| %s | %s | %s | %d | %.3f [%.3f–%.3f] | %.2f–%.2f | %s | %s / %s | %.3f / %.3f | %s "
                              "| %s | %s |" % (
                                  op, shape, label or "all", r["quartets"], r["ratio"], r["q1"], r["q3"], r["min"],
                                  r["max"], "%d: %.2f–%.2f" % (len(p), min(p), max(p)) if p else "0", ns(r["a"]),
                                  ns(r["b"]), r["first"], r["second"],
                                  "%.3f [%.3f–%.3f]" % (c["ratio"], c["q1"], c["q3"]) if c else "–",
                                  "%.3f / %.3f" % (c["first"], c["second"]) if c else "–",
                                  ", ".join(r["reasons"]) or "no"))
        out.append("| %s | %s |" % (op, " | ".join(row)))
    sides = data.get("control_sides" if control_only else "sides", ["a", "b"])
    head = ["Sides: a = %s, b = %s (a peer's tool: b is the peer)." % tuple(os.path.basename(s) for s in sides), ""]
    return head + out + [""] + detail + [""]


def protocol_text(data):
    return ("%d round%s; each cell a process of at least %g seconds, its trees built afresh %d times (%d placements "
            "a round), at least %d quartets an epoch" % (
                data["rounds"], "s" if data["rounds"] != 1 else "", data["seconds"], data.get("epochs", 4),
                data.get("epochs", 4) // 2, data.get("epoch_quartets", 3)))


def render_paired(out, data, rerun=None, quoted=None):
    out.append("## Side by side in one process\n")
    out.append(
        "The module against the plain reference tree, the tools against hand-written code and against the peers', "
        "both sides timed in one process pinned to core %d (`bench/report.py paired`: %s). A process builds both "
        "sides one after the other, times them in short slices taken in quartets, a b b a, then b a a b, and "
        "builds them afresh again and again, the first built turning: two such epochs make a placement. Work "
        "that uses its tree up or makes one (Build, Remove, Destroy, the copies) is prepared and cleared up, "
        "untimed, for every pair of slices. Each quartet gives one paired ratio, a's two slices over b's; a cell gives the median "
        "of those ratios, their interquartile range in brackets, the median nanoseconds per node of a / b, and "
        "c, the median of its control: the same run of side b against itself, run beside it. Where the "
        "quartets fall into two states, fast (the two sides' time within %.2f times its best) and slow (past "
        "%.2f times it), each is given. Bold: over 1.05. Noisy, and no finding, with the rule it breaks: fewer "
        "than %d quartets; fewer than %d placements; placements whose medians differ by more than %d%%; ratios "
        "that scatter by more than ±%d%% (half the interquartile range); the sides that ran first and those "
        "that ran second differing by %d%% more than in the control (order); a noisy control; a control further "
        "than %d%% from 1.\n" % (
            data["core"], protocol_text(data), REGIME_FAST, REGIME_SLOW, NOISY_QUARTETS, MIN_PLACEMENTS,
            round(100 * (NOISY_PLACEMENTS - 1)), round(100 * NOISY_SPREAD), round(100 * (ORDER_MARGIN - 1)),
            round(100 * (CONTROL_MARGIN - 1))))
    if rerun:
        out.append("✓ and ✗: whether the re-run of the findings by `bench/report.py check` (paired-check.json) "
                   "reproduces each, and where it does not, the re-run's median († noisy in the re-run).\n")
    out.extend(paired_table(data, rerun=rerun))
    if data.get("controls"):
        out.append("### The controls: side b against itself\n")
        out.extend(paired_table(data, control_only=True))
    if rerun and quoted:
        lines, failed = check_report(quoted, {source: rerun for source in quoted["sources"]})
        out.append("### The findings re-run\n")
        out.append("`bench/report.py check`: %d of %d reproduce.\n" % (len(lines) - 2 - failed, len(lines) - 2))
        out.extend(lines + [""])


def render_paired_control(out, data):
    """A control run of the former protocol, kept in a file of its own."""
    out.append("### The protocol's control: the reference tree against itself\n")
    out.append("The same runs with the reference tree on both sides (`bench/report.py paired --control`, %d round%s "
               "of %g seconds a cell): what the protocol gives where the code is the same, so the margin within "
               "which a ratio above is no finding.\n" % (data["rounds"], "s" if data["rounds"] > 1 else "",
                                                         data["seconds"]))
    out.extend(paired_table(data))


# The published figures: bench/results/quoted.json, and the check that re-runs them.

def findings(data, source):
    """Every regime of a run that is a finding (not noisy), as quoted.json keeps it."""
    cells = []
    controls = data.get("controls", {})
    for name, comp in sorted(data["comparisons"].items()):
        for label, r in judged(comp, controls.get(name)):
            if r["noisy"]:
                continue
            c = r["control"]
            cells.append({"name": name, "regime": label, "source": source, "ratio": round(r["ratio"], 4),
                          "q1": round(r["q1"], 4), "q3": round(r["q3"], 4), "a": round(r["a"], 2),
                          "b": round(r["b"], 2), "control": round(c["ratio"], 4) if c else None})
    return cells


def run_protocol(data):
    """The settings a run was made with, for a re-run."""
    return {k: data.get(k) for k in ("seconds", "epochs", "epoch_quartets", "rounds", "modules", "side_option",
                                     "command")}


def quoted_cells(runs):
    """The findings of runs, a list of (source, data) in the order given: a cell that a later run measured, a
    finding there or not, drops every earlier run's figure of it, which is then out of date."""
    cells = []
    for source, data in runs:
        cells = [c for c in cells if c["name"] not in data["comparisons"]] + findings(data, source)
    return cells


def quote(args):
    """Writes the findings of the runs given into the quoted file: the figures the READMEs publish. A cell
    measured again in a later run is quoted from that run alone."""
    quoted = {"made_by": "bench/report.py quote " + " ".join(args.runs), "sources": {}, "cells": []}
    runs = []
    for path in args.runs:
        data = load(path)
        source = os.path.basename(path)
        if not data.get("controls"):
            sys.exit("%s has no controls: run it with this protocol" % path)
        runs.append((source, data))
    quoted["cells"] = quoted_cells(runs)
    used = {c["source"] for c in quoted["cells"]}
    quoted["sources"] = {source: run_protocol(data) for source, data in runs if source in used}
    with open(args.out, "w") as f:
        json.dump(quoted, f, indent=1)
    print("%d findings quoted from %d runs into %s" % (len(quoted["cells"]), len(args.runs), args.out))


def verdict(cell, regimes):
    """(whether the published cell reproduces in the re-run's regimes, the re-run's [(label, summary)] it was
    compared with, why not). A cell published for one regime is compared with that regime of the re-run, or
    with the re-run's whole cell where the re-run shows no such regime; a cell published in one state and
    re-run in two reproduces where each of the two does."""
    by_label = dict(regimes)
    label = cell["regime"] if cell["regime"] in by_label else "" if "" in by_label else None
    compared = [(label, by_label[label])] if label is not None else list(regimes)
    whys = []
    for label, r in compared:
        where = "%s: " % label if label and len(compared) > 1 else ""
        if r["noisy"]:
            whys.append("%snoisy in the re-run: %s" % (where, ", ".join(r["reasons"])))
            continue
        controls = [c for c in (cell.get("control"), r["control"]["ratio"] if r["control"] else None) if c]
        tolerance = math.log(CHECK_TOLERANCE) + max([abs(math.log(c)) for c in controls] + [0.0])
        if abs(math.log(r["ratio"] / cell["ratio"])) > tolerance:
            whys.append("%smoved %.2f → %.2f, beyond ±%.1f%%" % (where, cell["ratio"], r["ratio"],
                                                                   100 * (math.exp(tolerance) - 1)))
    return not whys, compared, "; ".join(whys)


def check_report(quoted, reruns):
    """Lines of the check's table and the number of cells that no longer reproduce; reruns maps a source to
    the data of its re-run."""
    lines = ["| cell | regime | published (control) | re-run (control) | reproduces |", "|---|---|---:|---:|---|"]
    failed = 0
    cache = {}
    for cell in quoted["cells"]:
        data = reruns.get(cell["source"])
        if data is None or cell["name"] not in data["comparisons"]:
            continue
        key = (cell["source"], cell["name"])
        if key not in cache:
            cache[key] = judged(data["comparisons"][cell["name"]], data.get("controls", {}).get(cell["name"]))
        ok, compared, why = verdict(cell, cache[key])
        failed += not ok
        published = "%.2f (%s)" % (cell["ratio"], "%.2f" % cell["control"] if cell.get("control") else "–")
        rerun = "<br>".join("%s%.2f (%s)%s" % ("%s: " % label if label and len(compared) > 1 else "", r["ratio"],
                                               "%.2f" % r["control"]["ratio"] if r["control"] else "–",
                                               " noisy" if r["noisy"] else "") for label, r in compared)
        lines.append("| %s | %s | %s | %s | %s |" % (cell["name"], cell["regime"] or "all", published, rerun,
                                                     "yes" if ok else "**no**: " + why))
    return lines, failed


def check(args):
    """Re-runs the cells the quoted file holds (those matching --filter), each with its control and the settings
    of the run it was published from, and says which no longer reproduce. With --from, judges a run made
    already instead. Exits with 1 if any does not reproduce."""
    quoted = load(args.quoted)
    if quoted is None:
        sys.exit("no %s: make it with bench/report.py quote" % args.quoted)
    if args.filter:
        quoted["cells"] = [c for c in quoted["cells"] if re.search(args.filter, c["name"])]
    reruns = {}
    if args.from_run:
        data = load(args.from_run)
        reruns = {source: data for source in quoted["sources"]}
    else:
        exe = paired_exe(args.build_dir)
        core = args.core if args.core is not None else cores_for(1)[0]
        for source, protocol in quoted["sources"].items():
            names = sorted({c["name"] for c in quoted["cells"] if c["source"] == source})
            if not names:
                continue
            settings = argparse.Namespace(seconds=protocol["seconds"], epochs=protocol["epochs"],
                                          epoch_quartets=protocol["epoch_quartets"], modules=protocol["modules"],
                                          sides=protocol["side_option"])
            out = args.json or os.path.join(tempfile.gettempdir(), "olk-check-" + source)
            reruns[source] = paired_run(paired_base(exe, settings), core, names,
                                        args.rounds or protocol["rounds"], out, run_protocol(protocol))
            print("re-run of %s: %s" % (source, out), file=sys.stderr)
    lines, failed = check_report(quoted, reruns)
    checked = len(lines) - 2
    print("\n".join(lines))
    print("\n%d of %d published figures reproduce%s." % (checked - failed, checked,
                                                        "" if not failed else "; %d no longer do" % failed))
    sys.exit(1 if failed else 0)


def quoted_summary(args):
    """Per operation, the range of the quoted figures over the shapes, and of their controls: the figures the
    READMEs' summaries give."""
    quoted = load(args.quoted)
    groups = {}
    for cell in quoted["cells"]:
        if args.filter and not re.search(args.filter, cell["name"]):
            continue
        op, _, shape = cell["name"].rpartition("/")
        groups.setdefault(op, []).append(cell)
    for op, cells in groups.items():
        ratios = [c["ratio"] for c in cells]
        controls = [c["control"] for c in cells if c["control"]]
        print("%s: %.2f–%.2f (control %.2f–%.2f) over %s" % (
            op, min(ratios), max(ratios), min(controls), max(controls),
            ", ".join("%s%s %.2f" % (c["name"].rpartition("/")[2], " " + c["regime"] if c["regime"] else "",
                                     c["ratio"]) for c in cells)))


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
    paired(argparse.Namespace(build_dir=args.build_dir, out=args.out, rounds=PAIRED_ROUNDS, seconds=PAIRED_SECONDS,
                              epochs=PAIRED_EPOCHS, epoch_quartets=PAIRED_EPOCH_QUARTETS, core=None, filter=None,
                              modules=None, json=None, sides=None))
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
    tool_trees = [t for t in ["module"] + PEERS_WITH_TOOLS if any(t in counted["per_node"].get(op, {})
                                                                    for op in PEER_TOOLS)]
    if tool_trees:
        out.append("## The tools and the peers', per node\n")
        out.append("Each tool of the module and what each peer offers for the same work (bench/PeerTools.hpp), per "
                   "node: callgrind's instructions and simulated mispredictions of conditional branches, and valgrind "
                   "DHAT's heap blocks and bytes allocated, on complete-%d; callgrind's misses in the first-level and "
                   "the last-level data cache on %s.\n" % (counted["nodes"], counted["cache_shape"]))
        out.append("| tool | tree | instructions | mispredicted | heap blocks | heap bytes | L1 misses | LL misses |")
        out.append("|---|---|---:|---:|---:|---:|---:|---:|")

        def number(value, digits):
            return "–" if value is None else "%.*f" % (digits, value)
        allocations = counted.get("allocations", {})
        for op in PEER_TOOLS:
            for t in tool_trees:
                # A tree whose allocations were counted allocates nothing in the tools it has no entry for.
                counted_for = any(t in by_tree for by_tree in allocations.values())
                allocated = allocations.get(op, {}).get(t, {"blocks": 0, "bytes": 0} if counted_for else {})
                cache = counted["cache"].get(op, {}).get(t, {})
                out.append("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    op, t, number(counted["per_node"].get(op, {}).get(t), 0),
                    number(counted.get("mispredicted", {}).get(op, {}).get(t), 2),
                    number(allocated.get("blocks"), 3), number(allocated.get("bytes"), 0),
                    number(cache.get("D1mr"), 2), number(cache.get("DLmr"), 2)))
        out.append("")


def render(args):
    timings = load(os.path.join(args.dir, "timings.json"))
    out = ["# Benchmark results\n",
           "Made by `python3 bench/report.py all build/release` (see bench/README.md).\n"]
    paired_data = load(os.path.join(args.dir, "paired.json"))
    if paired_data:
        render_paired(out, paired_data, load(os.path.join(args.dir, "paired-check.json")),
                      load(os.path.join(args.dir, QUOTED_FILE)))
        control = None if paired_data.get("controls") else load(os.path.join(args.dir, "paired-control.json"))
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
    p_paired.add_argument("--rounds", type=int, default=PAIRED_ROUNDS)
    p_paired.add_argument("--seconds", type=float, default=PAIRED_SECONDS)
    p_paired.add_argument("--epochs", type=int, default=PAIRED_EPOCHS)
    p_paired.add_argument("--epoch-quartets", type=int, default=PAIRED_EPOCH_QUARTETS)
    p_paired.add_argument("--core", type=int)
    p_paired.add_argument("--filter")
    p_paired.add_argument("--modules", nargs=2)
    p_paired.add_argument("--json")
    p_paired.add_argument("--sides")
    p_paired_table = sub.add_parser("paired-table")
    p_paired_table.add_argument("file")
    p_paired_table.add_argument("--check")
    p_quote = sub.add_parser("quote")
    p_quote.add_argument("runs", nargs="+")
    p_quote.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results",
                                                       QUOTED_FILE))
    p_check = sub.add_parser("check")
    p_check.add_argument("build_dir", nargs="?", default="build/release")
    p_check.add_argument("--quoted", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results",
                                                          QUOTED_FILE))
    p_check.add_argument("--filter")
    p_check.add_argument("--rounds", type=int)
    p_check.add_argument("--core", type=int)
    p_check.add_argument("--json")
    p_check.add_argument("--from", dest="from_run")
    p_summary = sub.add_parser("summary")
    p_summary.add_argument("--quoted", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results",
                                                            QUOTED_FILE))
    p_summary.add_argument("--filter")
    p_render = sub.add_parser("render")
    p_render.add_argument("dir")
    args = parser.parse_args()
    {"all": run_all, "run": run, "readers": readers, "instructions": instructions, "paired": paired,
     "paired-table": paired_table_command, "quote": quote, "check": check, "summary": quoted_summary,
     "render": render}[args.command](args)


if __name__ == "__main__":
    main()
