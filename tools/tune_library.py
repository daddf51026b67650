#!/usr/bin/env python3
"""Coordinate descent over a rule library's numbers, driven by `korvane-cli quality` on the
tuning set: each pattern's probability, the weights of its three Fibonacci tables (each table
scaled as a whole, so its zones keep their shape) and, with --subwaves, the weights of the
alternative structures in its subwave lists. A change is kept only when it raises the
objective; the held-out set is never looked at.

Objective: first + top-3 / 2 + subdivision-first / 4 rates of both run variants, less every
point by which the best random walk passes 70 % of the textbook impulse's score in either
variant (the target). The subdivision term keeps the subwave weights from buying a top count
with wrong counts below it. Probabilities
keep the order the principle gives: the impulse the most common pattern, the zigzag the most
common correction, then the expanded flat, at least as common as the regular flat and the
contracting triangle (itself at least as common as the barrier triangle); the double zigzag
at least as common as the double three, the ending diagonal as the leading one, and the rare
patterns (running flat, triple zigzag and three, expanding triangle and diagonal) at most 0.1.
A subwave weight stays below the usual structure's weight 1, which is never changed, and a
list written the same way in several places (the flats' waves, the X waves of the
combinations) is changed everywhere at once, so that the search can still share it.

    tools/tune_library.py build/src/cli/korvane-cli rules/modern75.rls OUT.rls
        [--sweeps N] [--jobs J] [--step F] [--subwaves]
"""

import argparse
import re
import subprocess
import sys
import tempfile

TABLES = ("TimeFibo", "ValueFibo", "ProportionFibo")
SECTION = re.compile(r"^\s*([A-Za-z]+):")
ZONE = re.compile(r"^\s*\d:\d = ([0-9.]+)\*\(")
PROBABILITY = re.compile(r"^\s*Probability: ([0-9.]+);")
SUBWAVES = re.compile(r"^\s*\w+: [0-9.]+\*\d, [0-9.]+\*\d: (.*);\s*$")
ENTRY = re.compile(r"([0-9.]+)\*(\w+)")


def parse(lines, subwaves):
    """The editable numbers: key -> list of (line index, start, end, value), where start and
    end delimit the number's characters in its line."""
    params = {}
    pattern = None
    section = None

    def add(key, i, match, group):
        params.setdefault(key, []).append((i, match.start(group), match.end(group), float(match.group(group))))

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
            add((pattern, "Probability"), i, m, 1)
            continue
        m = SUBWAVES.match(line)
        if m:
            if subwaves:
                for entry in ENTRY.finditer(line, m.start(1), m.end(1)):
                    if float(entry.group(1)) < 1:
                        add(("Subwaves " + m.group(1), entry.group(2)), i, entry, 1)
            continue
        m = SECTION.match(line)
        if m and not ZONE.match(line):
            section = m.group(1)
            continue
        m = ZONE.match(line)
        if m and section in TABLES:
            add((pattern, section), i, m, 1)
    return params


def render(lines, params, factors):
    edits = {}
    for key, entries in params.items():
        factor = factors.get(key, 1.0)
        for i, start, end, value in entries:
            new = min(max(value * factor, 0.005), 0.95)
            text = f"{new:.3f}".rstrip("0").rstrip(".")
            edits.setdefault(i, []).append((start, end, text))
    out = list(lines)
    for i, changes in edits.items():
        line = out[i]
        for start, end, text in sorted(changes, reverse=True):
            line = line[:start] + text + line[end:]
        out[i] = line
    return out


def measure(cli, lines, jobs):
    with tempfile.NamedTemporaryFile("w", suffix=".rls", encoding="cp1251", newline="", delete=False) as f:
        f.write("".join(lines))
        path = f.name
    text = subprocess.run([cli, "quality", "--rules", path, "--set", "tuning", "--jobs", str(jobs)],
                          capture_output=True, text=True, check=True).stdout
    rates = {}
    for name in ("true count first", "true count in the top 3", "true subdivision first below it",
                 "random walks: best score / textbook impulse"):
        m = re.search(re.escape(name) + r"\s+([0-9.]+) %.*?([0-9.]+) %", text)
        rates[name] = (float(m.group(1)), float(m.group(2)))
    first = sum(rates["true count first"])
    top3 = sum(rates["true count in the top 3"])
    subdivision = sum(rates["true subdivision first below it"])
    walk_penalty = sum(max(0.0, share - 70) for share in rates["random walks: best score / textbook impulse"])
    return first + 0.5 * top3 + 0.25 * subdivision - walk_penalty, rates


RARE = ("RunningFlat", "TripleZigzag", "TripleThree", "ExpandingTriangle", "ExpandingDiagonal")
CORRECTIVE = ("Flat", "ExpandedFlat", "RunningFlat", "ContractingTriangle", "BarrierTriangle",
              "ExpandingTriangle", "DoubleZigzag", "TripleZigzag", "DoubleThree", "TripleThree")


def keeps_order(params, factors):
    p = {key[0]: entries[0][3] * factors.get(key, 1.0) for key, entries in params.items() if key[1] == "Probability"}
    subwaves_below_one = all(value * factors.get(key, 1.0) < 1 for key, entries in params.items()
                             if key[0].startswith("Subwaves ") for _, _, _, value in entries)
    return (all(p["Impulse"] >= v for v in p.values()) and all(p["Zigzag"] >= p[name] for name in CORRECTIVE)
            and p["ExpandedFlat"] >= max(p["Flat"], p["ContractingTriangle"])
            and p["ContractingTriangle"] >= p["BarrierTriangle"] and p["DoubleZigzag"] >= p["DoubleThree"]
            and p["EndingDiagonal"] >= p["LeadingDiagonal"]
            and all(p[name] <= 0.1 for name in RARE) and subwaves_below_one)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("rules")
    parser.add_argument("out")
    parser.add_argument("--sweeps", type=int, default=2)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--step", type=float, default=1.6, help="each trial multiplies by F or 1/F")
    parser.add_argument("--subwaves", action="store_true", help="also tune the subwave weights below 1")
    args = parser.parse_args()
    with open(args.rules, encoding="cp1251", newline="") as f:
        lines = f.read().splitlines(keepends=True)
    params = parse(lines, args.subwaves)
    factors = {}
    best, rates = measure(args.cli, lines, args.jobs)
    print(f"start {best:.2f} {rates}", flush=True)
    steps = (args.step, 1 / args.step)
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
