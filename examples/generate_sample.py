#!/usr/bin/env python3
"""Writes SAMPLE60.csv: hourly bars of a made-up symbol in the MetaTrader 4 export format.

The price is a five-wave advance and a three-wave decline drawn at three degrees, with noise,
so that the sample has swings at many thresholds. Deterministic: the same file every run.
"""
import datetime
import math
import os
import random

BARS = 3000
START = datetime.datetime(2024, 1, 1, 0, 0)


def path(t):
    """Piecewise-linear wave shape over t in [0, 1]: up in five waves, down in three."""
    nodes = [(0.0, 0.0), (0.10, 0.30), (0.16, 0.14), (0.36, 0.80), (0.44, 0.58),
             (0.58, 1.00), (0.68, 0.70), (0.76, 0.86), (0.94, 0.30), (1.0, 0.42)]
    for (t0, v0), (t1, v1) in zip(nodes, nodes[1:]):
        if t <= t1:
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    return nodes[-1][1]


def main():
    rng = random.Random(20241215)
    bars = []
    when = START
    close = 1.10000
    for i in range(BARS):
        while when.weekday() >= 5:  # the market is closed at the weekend
            when += datetime.timedelta(hours=1)
        t = i / (BARS - 1)
        target = 1.10000 + 0.06 * path(t) + 0.006 * path((t * 7) % 1.0) + 0.0015 * math.sin(i / 9.0)
        open_ = close
        close = open_ + (target - open_) * 0.35 + rng.gauss(0, 0.0006)
        high = max(open_, close) + abs(rng.gauss(0, 0.0004))
        low = min(open_, close) - abs(rng.gauss(0, 0.0004))
        volume = rng.randint(100, 2000)
        bars.append("%s,%.5f,%.5f,%.5f,%.5f,%d" % (when.strftime("%Y.%m.%d,%H:%M"), open_, high, low, close, volume))
        when += datetime.timedelta(hours=1)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "SAMPLE60.csv")
    with open(out, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in bars))


if __name__ == "__main__":
    main()
