#!/usr/bin/env python3
"""indicators() on a wide frame of many symbols against the serial ctypes loop
of the three exports, and the time per number of workers.

    PYTHONPATH=python python3 python/benchmarks/many_symbols.py [--symbols 500] [--bars 10000] [--period 20]

The baseline, in the same run: for each symbol in turn, its closes converted
to float32, PhasorIndicator, CyclePeriods and TrendState called through
ctypes into float32 arrays, and the three widened into a float64 table (what a
host that calls the library straight does). Then quorvane.indicators(frame)
with the default workers, the same prices as a long table (one row per
symbol and bar, by="symbol") with the default workers, and the wide frame
with each number of workers from 1 to one past the cores the process may run on. Each figure is the least of the repeats; both give the same
bits, which the run checks.
"""
import argparse
import os
import time

import numpy as np
import pandas as pd

import quorvane
from quorvane import _series


def least(call, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def serial_exports(frame, period):
    """The three exports, one symbol after another, straight through ctypes:
    rows of a (3 x symbols, bars) float64 table."""
    count = len(frame)
    table = np.empty((3 * frame.shape[1], count))
    output = np.empty(count, dtype=np.float32)
    output[:period + 1] = np.nan  # the warm-up, which the library leaves unwritten
    exports = [function for _, function in _series.INDICATORS]
    for j, symbol in enumerate(frame.columns):
        single = np.ascontiguousarray(frame[symbol].to_numpy(), dtype=np.float32)
        for k, function in enumerate(exports):
            function(single.ctypes.data, period, count, output.ctypes.data)
            table[3 * j + k] = output
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--symbols", type=int, default=500)
    parser.add_argument("--bars", type=int, default=10_000)
    parser.add_argument("--period", type=int, default=20)
    parser.add_argument("--repeats", type=int, default=7)
    arguments = parser.parse_args()
    period, repeats = arguments.period, arguments.repeats

    rng = np.random.default_rng(5)
    frame = pd.DataFrame({f"S{k:04d}": 100.0 + np.cumsum(rng.uniform(-1.0, 1.0, arguments.bars))
                          for k in range(arguments.symbols)},
                         index=pd.date_range("1990-01-01", periods=arguments.bars, freq="min"))

    expected = serial_exports(frame, period)
    computed = quorvane.indicators(frame, period).to_numpy().T  # (symbol, indicator) columns as rows
    same = computed.view(np.uint64) == expected.view(np.uint64)
    print(f"{arguments.symbols} symbols x {arguments.bars} bars, period {period}, "
          f"{_series.usable_cores()} cores usable of {os.cpu_count()}; same bits as the exports: {'yes' if same.all() else 'NO'}")
    baseline = least(lambda: serial_exports(frame, period), repeats)
    default = least(lambda: quorvane.indicators(frame, period), repeats)
    print(f"  {'serial ctypes loop of the three exports':44s} {baseline * 1e3:8.1f} ms  (baseline)")
    workers = _series._threads(None, arguments.symbols, arguments.symbols * arguments.bars)
    print(f"  {f'indicators(), default workers ({workers})':44s} {default * 1e3:8.1f} ms  "
          f"{baseline / default:5.2f}x faster")
    long = frame.rename_axis("time").reset_index().melt(id_vars="time", var_name="symbol", value_name="close")
    # melt puts the symbols one after another: back to the baseline's (3 x symbols, bars) rows
    by_rows = quorvane.indicators(long, period, by="symbol").to_numpy()
    by_rows = by_rows.reshape(arguments.symbols, arguments.bars, 3).transpose(0, 2, 1).reshape(expected.shape)
    same_long = by_rows.view(np.uint64) == expected.view(np.uint64)
    by_symbol = least(lambda: quorvane.indicators(long, period, by="symbol"), repeats)
    print(f"  {'indicators(long table, by=symbol), default':44s} {by_symbol * 1e3:8.1f} ms  "
          f"{baseline / by_symbol:5.2f}x faster{'' if same_long.all() else '  DIFFERENT BITS'}")
    for workers in range(1, _series.usable_cores() + 2):
        seconds = least(lambda: quorvane.indicators(frame, period, workers=workers), repeats)
        print(f"  {f'indicators(), workers={workers}':44s} {seconds * 1e3:8.1f} ms  {baseline / seconds:5.2f}x faster")


if __name__ == "__main__":
    main()
