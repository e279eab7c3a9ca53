"""Run inside a fresh root with the installed package: computes the indicators of the sample
prices and compares them, bit for bit, with the command's golden output on the same file."""
import sys

import numpy as np
import pandas as pd

import quorvane

close = pd.read_csv("examples/sample-prices.csv", index_col="date", parse_dates=True)["close"]
ours = quorvane.indicators(close, period=20).to_numpy(dtype=np.float32)
golden = pd.read_csv("tests/tool/golden/sample-indicators.csv", index_col="date")
theirs = golden[["phasor", "cycle_period", "trend_state"]].to_numpy(dtype=np.float32)
if ours.shape != theirs.shape or ours.tobytes() != theirs.tobytes():
    differing = np.flatnonzero((ours.view(np.uint32) != theirs.view(np.uint32)).any(axis=1))
    sys.exit(f"the package's indicators differ from the command's golden output at rows {differing[:5]}")
print(f"quorvane {quorvane.__version__} from {quorvane.__file__}: {len(ours)} rows, the golden bits")
