#!/usr/bin/env python3
"""Coordinate descent over a rule library's numbers, driven by `korvane-cli quality` on the
tuning set: each pattern's probability and the weights of its three Fibonacci tables (each
table scaled as a whole, so its zones keep their shape). A change is kept only when it raises
the objective; the held-out set is never looked at.

Objective: first + top-3 / 2 rates of both run variants, less twice every point by which the
best random walk passes 65 % of the textbook impulse's score in either variant. Probabilities
keep the order the principle gives: the impulse the most common pattern, the zigzag the most
common correction, then the expanded flat, at least as common as the regular flat and the
contracting triangle (itself at least as common as the barrier triangle); the double zigzag
at least as common as the double three, the ending diagonal as the leading one, and the rare
patterns (running flat, triple zigzag and three, expanding triangle and diagonal) at most 0.1.

    tools/tune_library.py build/src/cli/korvane-cli rules/modern75.rls OUT.rls [--sweeps N] [--jobs J]
"""

import argparse
import re
import subprocess
import sys
import tempfile

TABLES = ("TimeFibo", "ValueFibo", "ProportionFibo")
SECTION = re.compile(r"^\s*([A-Za-z]+):")
ZONE = re.compile(r"^(\s*\d:\d = )([0-9.]+)(\*\(.*)$")
PROBABILITY = re.compile(r"^(\s*Probability: )([0-9.]+)(;.*)$")


def parse(lines):
    """The editable numbers: (pattern, kind) -> list of (line index, value)."""
    params = {}
    pattern = None
    section = None
    for i, line in enumerate(lines):
        m = re.match(r"^Pattern: (\w+)", line)
        if m:
            pattern, section = m.group(1), None
            continue
        if pattern is None:
            continue
        if line.startswith("}"):
            pattern = None
            continue
        m = PROBABILITY.match(line)
        if m:
            params[(pattern, "Probability")] = [(i, float(m.group(2)))]
            continue
        m = SECTION.match(line)
        if m and not ZONE.match(line):
            section = m.group(1)
            continue
        m = ZONE.match(line)
        if m and section in TABLES:
            params.setdefault((pattern, section), []).append((i, float(m.group(2))))
    return params


def render(lines, params, factors):
    out = list(lines)
    for key, entries in params.items():
        factor = factors.get(key, 1.0)
        for i, value in entries:
            regex = PROBABILITY if key[1] == "Probability" else ZONE
            body = out[i].rstrip("\r\n")
            m = regex.match(body)
            new = min(max(value * factor, 0.005), 0.95)
            out[i] = m.group(1) + f"{new:.3f}".rstrip("0").rstrip(".") + m.group(3) + out[i][len(body):]
    return out


def measure(cli, lines, jobs):
    with tempfile.NamedTemporaryFile("w", suffix=".rls", encoding="cp1251", newline="", delete=False) as f:
        f.write("".join(lines))
        path = f.name
    text = subprocess.run([cli, "quality", "--rules", path, "--set", "tuning", "--walks", "10", "--jobs", str(jobs)],
                          capture_output=True, text=True, check=True).stdout
    rates = {}
    for name in ("true count first", "true count in the top 3", "random walks: best score / textbook impulse"):
        m = re.search(re.escape(name) + r"\s+([0-9.]+) %\s+([0-9.]+) %", text)
        rates[name] = (float(m.group(1)), float(m.group(2)))
    ws_first, ob_first = rates["true count first"]
    ws_top3, ob_top3 = rates["true count in the top 3"]
    walk_penalty = sum(2 * max(0.0, share - 65) for share in rates["random walks: best score / textbook impulse"])
    return ws_first + 0.5 * ws_top3 + ob_first + 0.5 * ob_top3 - walk_penalty, rates


RARE = ("RunningFlat", "TripleZigzag", "TripleThree", "ExpandingTriangle", "ExpandingDiagonal")
CORRECTIVE = ("Flat", "ExpandedFlat", "RunningFlat", "ContractingTriangle", "BarrierTriangle",
              "ExpandingTriangle", "DoubleZigzag", "TripleZigzag", "DoubleThree", "TripleThree")


def keeps_order(params, factors):
    p = {key[0]: entries[0][1] * factors.get(key, 1.0) for key, entries in params.items() if key[1] == "Probability"}
    return (all(p["Impulse"] >= v for v in p.values()) and all(p["Zigzag"] >= p[name] for name in CORRECTIVE)
            and p["ExpandedFlat"] >= max(p["Flat"], p["ContractingTriangle"])
            and p["ContractingTriangle"] >= p["BarrierTriangle"] and p["DoubleZigzag"] >= p["DoubleThree"]
            and p["EndingDiagonal"] >= p["LeadingDiagonal"]
            and all(p[name] <= 0.1 for name in RARE))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("rules")
    parser.add_argument("out")
    parser.add_argument("--sweeps", type=int, default=2)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    with open(args.rules, encoding="cp1251", newline="") as f:
        lines = f.read().splitlines(keepends=True)
    params = parse(lines)
    factors = {}
    best, rates = measure(args.cli, lines, args.jobs)
    print(f"start {best:.2f} {rates}", flush=True)
    steps = (1.6, 0.625)
    for sweep in range(args.sweeps):
        for key in sorted(params):
            for step in steps:
                trial = dict(factors)
                trial[key] = factors.get(key, 1.0) * step
                if not keeps_order(params, trial):
                    continue
                score, trial_rates = measure(args.cli, render(lines, params, trial), args.jobs)
                if score > best:
                    best, rates, factors = score, trial_rates, trial
                    print(f"sweep {sweep + 1}: {key} x{trial[key]:.3f} -> {best:.2f} {rates}", flush=True)
                    with open(args.out, "w", encoding="cp1251", newline="") as f:
                        f.write("".join(render(lines, params, factors)))
                    break
    print(f"best {best:.2f} {rates}")


if __name__ == "__main__":
    sys.exit(main())
