#!/usr/bin/env python3
"""The search that chose the evidence weights and the confidence model of the ranking
(src/search/EvidenceRanking.h), run offline on the terms that

    korvane-cli quality --set tuning --evidence-terms terms.csv

writes: one line per top count of every run, structured series and series without structure
alike, with the count's terms and whether it is the true count. Only the tuning set is read.

Weights: coordinate moves from the weights given (the shipped ones by default), each free term's
weight tried larger and smaller by a step that halves when no move helps, to maximise the share
of structured runs whose true count is ranked first plus half the share with it in the top 3
(ties count as losses, as the lab counts them). The shipped weights came from the previous ones
with the totals that grow with the number of waves set to 0 and their per-wave forms started at
0.2 (subdivisions per wave) and -0.37 (explained share), searched this way.

Confidence: count i of a run gets exp(a key_i) / (exp(N) + sum_j exp(a key_j)) with
N = n0 + n1 * (highest key of the run) + n2 * (number of counts of the run, as ln(1 + n)); the
four numbers maximise the likelihood of every run's outcome: which count was true, or none (every
run of a series without structure, and the structured runs that missed the truth).

    tools/tune_evidence.py terms.csv [--variant wave-start|open-both] [--weights]
"""

import argparse
import csv
import math
import sys
from collections import OrderedDict

TERMS = ("prior", "fibonacci", "rules_held", "rules_undecided", "subdivisions", "waves_explained",
         "visible_waves", "prominence", "ends_passed", "fixed_points", "subdivisions_per_wave",
         "explained_share", "undecided_share")
# Weights the search leaves alone: the totals that grow with the number of waves (a five-wave
# count over a three-wave one's points sums more of them whether or not it is the better reading)
# stay at 0, their per-wave forms stand in for them; the prior keeps its sign.
FIXED = ("subdivisions", "waves_explained", "prior")

# The shipped weights, in the order of TERMS.
SHIPPED = {
    "wave-start": (0.0397, 0.0185, -0.03, -0.3215, 0, 0, 0.1035, 0.4117, -1.0, 0, 0.2, -0.5048, 0.102),
    "open-both": (0.0397, 0.0185, 0.042, -0.1202, 0, 0, 0.1566, -0.1076, -1.0, 0.1014, 0.2, -0.3744, 0.078),
}


def read_runs(path, variant):
    """Runs of `variant`: lists of (terms, true) in the order the lab ranked them, and whether
    the series had a structure."""
    runs = OrderedDict()
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            if row["variant"] != variant:
                continue
            key = row["seed"]
            terms = tuple(float(row[t]) for t in TERMS)
            runs.setdefault(key, ([], row.get("structured", "1") == "1"))[0].append((terms, row["true"] == "1"))
    return list(runs.values())


def key_of(terms, weights):
    return sum(w * t for w, t in zip(weights, terms))


def ranking_score(runs, weights):
    first = top3 = series = 0
    for counts, structured in runs:
        if not structured:
            continue
        series += 1
        keys = [key_of(t, weights) for t, _ in counts]
        truth = [k for k, (_, true) in zip(keys, counts) if true]
        if not truth:
            continue
        best = max(truth)
        rank = 1 + sum(1 for k in keys if k >= best) - 1
        first += rank == 1
        top3 += rank <= 3
    return (first + top3 / 2) / max(series, 1), first / max(series, 1), top3 / max(series, 1)


def search_weights(runs, weights, sweeps=8, step=0.3):
    """Each free weight tried 1 +- step times itself and +- step / 5 beside it; the step halves
    after a sweep that moved nothing."""
    weights = list(weights)
    best = ranking_score(runs, weights)[0]
    for _ in range(sweeps):
        moved = False
        for i, term in enumerate(TERMS):
            if term in FIXED:
                continue
            for value in (weights[i] * (1 + step), weights[i] * (1 - step), weights[i] + step / 5,
                          weights[i] - step / 5):
                trial = list(weights)
                trial[i] = value
                score = ranking_score(runs, trial)[0]
                if score > best + 1e-9:
                    best, weights, moved = score, trial, True
        if not moved:
            step /= 2
    return weights, best


def log_likelihood(runs, weights, a, n0, n1, n2):
    total = 0.0
    for counts, structured in runs:
        keys = [key_of(t, weights) for t, _ in counts]
        if not keys:
            continue
        none = n0 + n1 * max(keys) + n2 * math.log1p(len(keys))
        exps = [a * k for k in keys] + [none]
        top = max(exps)
        norm = top + math.log(sum(math.exp(e - top) for e in exps))
        true = [a * k for k, (_, t) in zip(keys, counts) if t and structured]
        total += (max(true) if true else none) - norm
    return total


def fit_confidence(runs, weights, start):
    """Coordinate moves on (a, n0, n1, n2) with halving steps: enough for four numbers."""
    params = list(start)
    best = log_likelihood(runs, weights, *params)
    steps = [0.5, 0.5, 0.5, 0.5]
    for _ in range(200):
        moved = False
        for i in range(4):
            for sign in (1, -1):
                trial = list(params)
                trial[i] += sign * steps[i]
                value = log_likelihood(runs, weights, *trial)
                if value > best:
                    best, params, moved = value, trial, True
        if not moved:
            steps = [s / 2 for s in steps]
            if max(steps) < 1e-4:
                break
    return params, best


def confidences(counts, weights, a, n0, n1, n2):
    keys = [key_of(t, weights) for t, _ in counts]
    none = n0 + n1 * max(keys) + n2 * math.log1p(len(keys))
    exps = [a * k for k in keys] + [none]
    top = max(exps)
    total = sum(math.exp(e - top) for e in exps)
    return [100 * math.exp(a * k - top) / total for k in keys]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("terms")
    parser.add_argument("--variant", choices=("wave-start", "open-both"), default="wave-start")
    parser.add_argument("--weights", action="store_true", help="search the weights before the confidence")
    parser.add_argument("--start", type=float, nargs=4, default=(3.0, -2.0, 3.0, 0.0),
                        metavar=("A", "N0", "N1", "N2"))
    args = parser.parse_args()
    runs = read_runs(args.terms, args.variant)
    weights = SHIPPED[args.variant]
    score, first, top3 = ranking_score(runs, weights)
    print(f"{args.variant}: {len(runs)} runs; shipped weights first {first:.3f} top 3 {top3:.3f}")
    if args.weights:
        weights, _ = search_weights(runs, weights)
        score, first, top3 = ranking_score(runs, weights)
        print("weights:", ", ".join(f"{t} {w:.4g}" for t, w in zip(TERMS, weights)))
        print(f"  first {first:.3f} top 3 {top3:.3f}")
    params, value = fit_confidence(runs, weights, args.start)
    print("confidence: a %.4f n0 %.4f n1 %.4f n2 %.4f (log-likelihood %.1f)" % (*params, value))
    primaries = sorted(confidences(c, weights, *params)[0] for c, s in runs if not s and c)
    if primaries:
        print("structureless primaries: median %.2f %% highest %.2f %%" %
              (primaries[len(primaries) // 2], primaries[-1]))


if __name__ == "__main__":
    sys.exit(main())
