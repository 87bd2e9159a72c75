#!/usr/bin/env python3
"""The rules of bench/report.py's paired protocol on small fixed runs: which regimes are noisy and why, how a cell
is split into fast and slow, and when a published figure reproduces. Logic only: nothing is timed."""
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def quartet(ratio, ns=10.0, order=0.0, jitter=0.0):
    """A quartet [a, b, b, a] of nanoseconds per node whose paired ratio is ratio * (1 + jitter), side b taking
    ns; with order, side a's slice run first is that much slower and the one run second that much faster, so
    that run first / run second is (1 + order) / (1 - order)."""
    r = ratio * (1 + jitter)
    return [r * ns * (1 + order), ns, ns, r * ns * (1 - order)]


def comparison(epochs_of_rounds):
    """A comparison as the runner writes it: per round, per epoch, its quartets."""
    return {"op": "Op", "shape": "shape", "runs_per_slice": [], "rounds": epochs_of_rounds}


def steady(ratio, rounds=report.PAIRED_ROUNDS, epochs=report.PAIRED_EPOCHS,
           quartets=report.PAIRED_EPOCH_QUARTETS * 3, jitter=0.01, order=0.0):
    """A run of the default shape (rounds and epochs) whose quartets give ratio ± jitter in turn."""
    return comparison([[[quartet(ratio, order=order, jitter=jitter * (-1) ** k) for k in range(quartets)]
                        for _ in range(epochs)] for _ in range(rounds)])


def only(comp, control=None):
    regimes = report.judged(comp, control)
    assert len(regimes) == 1, regimes
    return regimes[0][1]


class NoisyRules(unittest.TestCase):
    def test_a_steady_cell_with_its_control_is_a_finding(self):
        r = only(steady(0.9), steady(1.0))
        self.assertEqual(r["reasons"], [])
        self.assertAlmostEqual(r["ratio"], 0.9, places=2)
        self.assertAlmostEqual(r["control"]["ratio"], 1.0, places=2)
        # The default settings give every cell its placements: rounds times half the epochs.
        self.assertEqual(len(r["placements"]), report.PAIRED_ROUNDS * report.PAIRED_EPOCHS // 2)
        self.assertGreaterEqual(len(r["placements"]), 8)

    def test_placements(self):
        q = [quartet(0.9, jitter=0.01 * (-1) ** k) for k in range(10)]
        cases = [
            # (name, rounds of epochs, placements, noisy reason expected or None)
            ("one pair of epochs", [[q, q]], 1, "placements"),
            ("all quartets in one epoch", [[q + q + q, [], [], []]], 0, "placements"),
            ("epochs 0 and 2 built the same side first: no pair", [[q, [], q, []]], 0, "placements"),
            ("a pair is never made across rounds", [[q, q, q], [q, q, q]], 2, None),
            ("two pairs", [[q, q, q, q]], 2, None),
        ]
        for name, rounds, count, reason in cases:
            with self.subTest(name):
                r = only(comparison(rounds), steady(1.0))
                self.assertEqual(len(r["placements"]), count)
                self.assertEqual(reason in r["reasons"], reason is not None, r["reasons"])
                self.assertEqual(r["noisy"], reason is not None)

    def test_placements_that_disagree(self):
        def run(low, high):
            a = [quartet(low, jitter=0.005 * (-1) ** k) for k in range(10)]
            b = [quartet(high, jitter=0.005 * (-1) ** k) for k in range(10)]
            return comparison([[a, a, b, b]])
        cases = [(0.85, 1.0, False), (0.80, 1.0, True)]  # a factor 1.18 and 1.25 apart
        for low, high, noisy in cases:
            with self.subTest(low=low, high=high):
                r = only(run(low, high), steady(1.0))
                self.assertEqual("placements differ" in r["reasons"], noisy, r["reasons"])

    def test_scatter_and_too_few_quartets(self):
        def spread(jitter):  # four epochs of four quartets, ratios 0.9 ± jitter in turn
            return comparison([[[quartet(0.9, jitter=jitter * (-1) ** k) for k in range(4)] for _ in range(4)]])
        three = comparison([[[quartet(0.9, jitter=0.01), quartet(0.9, jitter=-0.01)], [quartet(0.9)]]])
        cases = [("±5%", spread(0.05), []), ("±15%", spread(0.15), ["scatter"]), ("3 quartets", three, ["quartets"])]
        for name, comp, expected in cases:
            with self.subTest(name):
                r = only(comp, steady(1.0, rounds=1, epochs=4))
                self.assertEqual([x for x in r["reasons"] if x in ("scatter", "quartets")], expected)

    def test_order_is_judged_against_the_control(self):
        cases = [
            # (order of the cell, order of its control, flagged)
            (0.10, 0.0, True),     # first/second 1.22 against 1.00
            (0.10, 0.10, False),   # the control shows the same gap
            (0.10, 0.08, False),   # within 5% of the control's
            (0.0, 0.10, False),    # a smaller gap than the control's
            (0.02, 0.0, False),    # 1.04: within the margin
        ]
        for order, control_order, flagged in cases:
            with self.subTest(order=order, control_order=control_order):
                r = only(steady(0.9, order=order), steady(1.0, order=control_order))
                self.assertAlmostEqual(r["first"] / r["second"], (1 + order) / (1 - order), places=2)
                self.assertEqual("order" in r["reasons"], flagged, r["reasons"])

    def test_a_control_is_not_judged_by_its_own_order(self):
        control = only(steady(1.0, order=0.2))
        self.assertEqual(report.judged(steady(1.0, order=0.2), is_control=True)[0][1]["reasons"], [])
        self.assertIn("order", control["reasons"])  # without a control, a cell's gap is judged against none

    def test_the_control_itself(self):
        cases = [
            ("steady at 1.00", steady(1.0), []),
            ("steady at 0.96", steady(0.96), []),
            ("steady at 0.93", steady(0.93), ["control off"]),
            ("scattering", steady(1.0, quartets=4, jitter=0.2), ["control noisy"]),
        ]
        for name, control, expected in cases:
            with self.subTest(name):
                r = only(steady(0.9), control)
                self.assertEqual([x for x in r["reasons"] if x.startswith("control")], expected)

    def test_fast_and_slow_states_are_judged_apart(self):
        # Every epoch: six quartets at 10 ns a node with ratio 0.8, four at 20 ns with ratio 1.0.
        epoch = [quartet(0.8, ns=10, jitter=0.01 * (-1) ** k) for k in range(6)] + \
                [quartet(1.0, ns=20, jitter=0.01 * (-1) ** k) for k in range(4)]
        regimes = dict(report.judged(comparison([[epoch] * 4] * 2), steady(1.0)))
        self.assertEqual(sorted(regimes), ["fast", "slow"])
        self.assertAlmostEqual(regimes["fast"]["ratio"], 0.8, places=2)
        self.assertAlmostEqual(regimes["slow"]["ratio"], 1.0, places=2)
        self.assertEqual((regimes["fast"]["quartets"], regimes["slow"]["quartets"]), (48, 32))
        self.assertFalse(regimes["fast"]["noisy"] or regimes["slow"]["noisy"])
        # A state below the share of quartets it needs is no regime of its own.
        epoch = [quartet(0.8, ns=10)] * 19 + [quartet(1.0, ns=20)]
        self.assertEqual([label for label, _ in report.judged(comparison([[epoch] * 4]))], [""])


class Check(unittest.TestCase):
    def published(self, ratio, control=1.0, regime=""):
        return {"name": "Op/shape", "regime": regime, "source": "run.json", "ratio": ratio, "control": control}

    def test_verdicts(self):
        split = [[quartet(0.8, ns=10)] * 6 + [quartet(1.0, ns=20)] * 4] * 4
        split2 = [[quartet(0.8, ns=10)] * 6 + [quartet(0.84, ns=20)] * 4] * 4
        cases = [
            # (name, published, re-run, control of the re-run, reproduces, why)
            ("within 5%", self.published(0.90), steady(0.93), steady(1.0), True, ""),
            ("moved 8%", self.published(0.90), steady(0.97), steady(1.0), False, "moved"),
            ("moved 8%, the re-run's control 0.96", self.published(0.90), steady(0.97), steady(0.96), True, ""),
            ("moved 8%, the published control 1.04", self.published(0.90, 1.04), steady(0.97), steady(1.0),
             True, ""),
            ("noisy in the re-run", self.published(0.90), steady(0.90, quartets=4, jitter=0.2), steady(1.0),
             False, "noisy"),
            ("published fast, re-run in one state", self.published(0.90, regime="fast"), steady(0.91),
             steady(1.0), True, ""),
            ("published in one state, re-run in two, one of them moved", self.published(0.80),
             comparison([split, split]), steady(1.0), False, "slow: moved 0.80 → 1.00"),
            ("published in one state, re-run in two, both within", self.published(0.82),
             comparison([split2, split2]), steady(1.0), True, ""),
            ("published fast, re-run in two", self.published(0.80, regime="fast"), comparison([split, split]),
             steady(1.0), True, ""),
        ]
        for name, cell, rerun, control, reproduces, why in cases:
            with self.subTest(name):
                ok, _, text = report.verdict(cell, report.judged(rerun, control))
                self.assertEqual(ok, reproduces, text)
                self.assertIn(why, text)

    def test_the_check_reads_its_cells_from_the_quoted_run(self):
        run = {"seconds": 4, "epochs": 8, "epoch_quartets": 2, "rounds": 2,
               "comparisons": {"Op/a": steady(0.9), "Op/b": steady(1.1)},
               "controls": {"Op/a": steady(1.0), "Op/b": steady(1.0)}}
        cells = report.findings(run, "run.json")
        self.assertEqual([(c["name"], c["regime"], round(c["ratio"], 2), round(c["control"], 2)) for c in cells],
                         [("Op/a", "", 0.9, 1.0), ("Op/b", "", 1.1, 1.0)])
        rerun = dict(run, comparisons={"Op/a": steady(0.91), "Op/b": steady(1.3)})
        lines, failed = report.check_report({"sources": {"run.json": {}}, "cells": cells}, {"run.json": rerun})
        self.assertEqual(failed, 1)
        self.assertEqual([line.split(" | ")[0] for line in lines[2:]], ["| Op/a", "| Op/b"])
        self.assertTrue(lines[2].endswith("| yes |") and "**no**: moved 1.10 → 1.30" in lines[3], lines)

    def test_a_later_run_replaces_what_it_measured_again(self):
        old = {"comparisons": {"Op/a": steady(0.9), "Op/b": steady(1.1), "Op/c": steady(1.2)},
               "controls": {"Op/a": steady(1.0), "Op/b": steady(1.0), "Op/c": steady(1.0)}}
        new = {"comparisons": {"Op/b": steady(0.95), "Op/c": steady(0.9, quartets=4, jitter=0.2)},
               "controls": {"Op/b": steady(1.0), "Op/c": steady(1.0)}}
        cells = report.quoted_cells([("old.json", old), ("new.json", new)])
        # Op/c is noisy in the new run: the old figure goes all the same.
        self.assertEqual([(c["name"], c["source"], round(c["ratio"], 2)) for c in cells],
                         [("Op/a", "old.json", 0.9), ("Op/b", "new.json", 0.95)])

    def test_noisy_cells_are_never_quoted(self):
        run = {"comparisons": {"Op/a": steady(0.9, quartets=4, jitter=0.2), "Op/b": steady(0.9)},
               "controls": {"Op/a": steady(1.0), "Op/b": steady(0.9)}}  # Op/b's control is off
        self.assertEqual(report.findings(run, "run.json"), [])


if __name__ == "__main__":
    unittest.main()
