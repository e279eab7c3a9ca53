#!/usr/bin/env python3
"""Writes sample-prices.csv: a synthetic daily price series to try the indicators on.

Deterministic (a fixed seed, Python's own Mersenne Twister and math), so the
same file comes out every time:

    python3 examples/make-sample-prices.py > examples/sample-prices.csv

The series: a slow drift, noise, and a cycle whose length wanders between 12
and 48 trading days, with a stretch of plain trend in the middle, so that the
phasor angle, the cycle period and the trend state all have something to show.
"""
import datetime
import math
import random

ROWS = 3000


def main():
    rng = random.Random(20261222)
    day = datetime.date(2015, 1, 2)
    price = 100.0
    phase = 0.0
    print("date,close")
    for row in range(ROWS):
        # The cycle's length drifts slowly between 12 and 48 days.
        length = 30.0 + 18.0 * math.sin(2.0 * math.pi * row / 1100.0)
        phase += 2.0 * math.pi / length
        trending = 1400 <= row < 1650  # a stretch with no cycle at all
        amplitude = 0.0 if trending else 2.5
        drift = 0.12 if trending else 0.01
        price += drift + rng.gauss(0.0, 0.35)
        close = price + amplitude * math.sin(phase)
        print(f"{day.isoformat()},{close:.2f}")
        day += datetime.timedelta(days=3 if day.weekday() == 4 else 1)


if __name__ == "__main__":
    main()
