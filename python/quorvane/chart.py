"""A chart of the three indicator series of a CSV price file.

The file is read by the quorvane command, so that it follows the command's
CSV rules exactly; its output holds the prices and all three series.
"""
import csv
import datetime
import io
import os
import shutil
import subprocess
from pathlib import Path




def find_command():
    """The quorvane command: $QUORVANE_COMMAND, a build tree of this repository, or PATH."""
    configured = os.environ.get("QUORVANE_COMMAND")
    if configured:
        return configured
    root = Path(__file__).resolve().parent.parent.parent
    for build in ("release", "dev"):
        candidate = root / "build" / build / "tools" / "quorvane" / "quorvane"
        if candidate.is_file():
            return str(candidate)
    found = shutil.which("quorvane")
    if found:
        return found
    raise RuntimeError(
        "the quorvane command was not found: build it with 'cmake --preset release && "
        "cmake --build --preset release', put it on PATH, or set QUORVANE_COMMAND"
    )


def read_indicators(path, period, column=None):
    """Labels, prices and the three series of a CSV file, as the quorvane command reads it."""
    arguments = [find_command(), str(path), "--period", str(period)]
    if column is not None:
        arguments += ["--column", column]
    run = subprocess.run(arguments, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip() or f"quorvane failed with status {run.returncode}")
    rows = list(csv.reader(io.StringIO(run.stdout)))
    header, rows = rows[0], rows[1:]
    labelled = len(header) == 5

    def number(text):
        return float(text) if text else float("nan")

    columns = list(zip(*rows)) if rows else [[] for _ in header]
    labels = list(columns[0]) if labelled else None
    offset = 1 if labelled else 0
    prices, phasor, cycle, trend = ([number(t) for t in columns[offset + i]] for i in range(4))
    return labels, header[offset], prices, phasor, cycle, trend


def _time_axis(labels, count):
    """Dates where every label is an ISO date, else the row numbers."""
    if labels:
        try:
            return [datetime.date.fromisoformat(label.strip()) for label in labels]
        except ValueError:
            pass
    return list(range(count))


def draw(path, output, period=20, column=None, width=1400, height=1000):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    labels, price_name, prices, phasor, cycle, trend = read_indicators(path, period, column)
    x = _time_axis(labels, len(prices))
    dpi = 100
    figure, (price_axis, angle_axis, cycle_axis) = plt.subplots(
        3, 1, sharex=True, figsize=(width / dpi, height / dpi), dpi=dpi,
        gridspec_kw={"height_ratios": [3, 2, 2]},
    )
    figure.suptitle(f"{Path(path).name}: cycle indicators, period {period}")

    price_axis.plot(x, prices, color="black", linewidth=0.9)
    price_axis.set_ylabel(price_name)

    for level in (-90, 0, 90, 180):
        angle_axis.axhline(level, color="grey", linewidth=0.7, linestyle="--")
    angle_axis.plot(x, phasor, color="tab:blue", linewidth=0.9)
    angle_axis.set_ylabel("phasor angle (deg)")
    angle_axis.set_yticks([-270, -180, -90, 0, 90, 180])

    transform = cycle_axis.get_xaxis_transform()
    up = [state == 1.0 for state in trend]
    down = [state == -1.0 for state in trend]
    cycle_axis.fill_between(x, 0, 1, where=up, step="mid", transform=transform, color="tab:green",
                            alpha=0.18, linewidth=0, label="trend state +1")
    cycle_axis.fill_between(x, 0, 1, where=down, step="mid", transform=transform, color="tab:red",
                            alpha=0.18, linewidth=0, label="trend state -1")
    cycle_axis.plot(x, cycle, color="tab:purple", linewidth=0.9, label="cycle period")
    cycle_axis.set_ylabel("cycle period (samples)")
    cycle_axis.set_ylim(0, 62)
    cycle_axis.legend(loc="lower left", bbox_to_anchor=(0.0, 1.0), fontsize="small", ncol=3, frameon=False)

    for axis in (price_axis, angle_axis, cycle_axis):
        axis.grid(True, linewidth=0.3)
    figure.tight_layout()
    figure.savefig(output, dpi=dpi)
    plt.close(figure)
