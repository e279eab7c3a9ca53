#!/usr/bin/env python3
"""read_prices against pandas.read_csv with parse_dates, in the same run.

    PYTHONPATH=python python3 python/benchmarks/read_prices.py [--rows 1000000] [--repeats 5]

Writes a file of one-minute bars (Date,Open,High,Low,Close,Volume, a random
walk with a fixed seed) and times, alternately, quorvane.read_prices on it
and pandas.read_csv with parse_dates giving the same Close series on a
DatetimeIndex. Prints the median of each over the repeats and their ratio
(above 1: read_prices is the faster). Both give the same prices and dates,
which the run checks.
"""
import argparse
import os
import statistics
import tempfile
import time

import numpy as np
import pandas as pd

import quorvane


def write_bars(path, rows):
    rng = np.random.default_rng(7)
    close = np.round(100.0 + np.cumsum(rng.normal(0.0, 0.05, rows)), 2)
    stamps = pd.date_range("2020-01-01 09:30", periods=rows, freq="min")
    frame = pd.DataFrame({"Date": stamps.strftime("%Y-%m-%d %H:%M:%S"), "Open": close, "High": close + 0.03,
                          "Low": close - 0.03, "Close": close, "Volume": rng.integers(100, 10000, rows)})
    frame.to_csv(path, index=False, float_format="%.2f")


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=1000000)
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as place:
        path = os.path.join(place, "bars.csv")
        write_bars(path, arguments.rows)
        ours, theirs = [], []
        for _ in range(arguments.repeats):
            seconds, read = timed(lambda: quorvane.read_prices(path))
            ours.append(seconds)
            seconds, frame = timed(lambda: pd.read_csv(path, parse_dates=["Date"], index_col="Date")["Close"])
            theirs.append(seconds)
        assert read.to_numpy().tobytes() == frame.to_numpy().tobytes()
        assert (read.index.to_numpy() == frame.index.to_numpy()).all()
    mine, pandas = statistics.median(ours), statistics.median(theirs)
    print(f"{arguments.rows} one-minute bars, median of {arguments.repeats}:")
    print(f"  quorvane.read_prices                   {mine:6.3f} s")
    print(f"  pandas.read_csv(parse_dates=['Date'])  {pandas:6.3f} s")
    print(f"  read_prices is {pandas / mine:.2f}x as fast as pandas.read_csv")


if __name__ == "__main__":
    main()
