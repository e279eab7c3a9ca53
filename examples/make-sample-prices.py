#!/usr/bin/env python3
"""Writes the sample price files: synthetic daily price series to try the indicators on.

Deterministic (fixed seeds, Python's own Mersenne Twister and math), so the
same files come out every time:

    python3 examples/make-sample-prices.py > examples/sample-prices.csv
    python3 examples/make-sample-prices.py --symbols AAA,BBB,CCC --rows 250 \\
        > examples/sample-prices-by-symbol.csv

The series: a slow drift, noise, and a cycle whose length wanders between 12
and 48 trading days, with a stretch of plain trend in the middle, so that the
phasor angle, the cycle period and the trend state all have something to show.
With --symbols, one such series a symbol (each from a seed of its own), in one
long table of date, symbol and close, a row per symbol and day.
"""
import argparse
import datetime
import math
import random

SEED = 20261222


def daily_closes(rng, rows):
    """(date, close) of one synthetic series, a row per trading day."""
    day = datetime.date(2015, 1, 2)
    price = 100.0
    phase = 0.0
    for row in range(rows):
        # The cycle's length drifts slowly between 12 and 48 days.
        length = 30.0 + 18.0 * math.sin(2.0 * math.pi * row / 1100.0)
        phase += 2.0 * math.pi / length
        trending = 1400 <= row < 1650  # a stretch with no cycle at all
        amplitude = 0.0 if trending else 2.5
        drift = 0.12 if trending else 0.01
        price += drift + rng.gauss(0.0, 0.35)
        yield day, price + amplitude * math.sin(phase)
        day += datetime.timedelta(days=3 if day.weekday() == 4 else 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=3000, help="trading days (default 3000)")
    parser.add_argument("--symbols", help="comma-separated symbols: a long table of them")
    arguments = parser.parse_args()
    if not arguments.symbols:
        print("date,close")
        for day, close in daily_closes(random.Random(SEED), arguments.rows):
            print(f"{day.isoformat()},{close:.2f}")
        return
    symbols = arguments.symbols.split(",")
    series = [daily_closes(random.Random(SEED + index + 1), arguments.rows) for index in range(len(symbols))]
    print("date,symbol,close")
    for rows in zip(*series):
        for symbol, (day, close) in zip(symbols, rows):
            print(f"{day.isoformat()},{symbol},{close:.2f}")


if __name__ == "__main__":
    main()
