"""A chart of a price file and its three indicator series, as a PNG.

The file is read by ``read_prices``, by the rules of the ``quorvane`` command
and with its flags (the column, the symbols, the order, the grouping mark,
the header, the dates' form, the delimiter); what the command refuses, the
chart refuses with the same line, column and flag. The indicators are the
package's own, the three from one pass, so a missing price blanks the windows
that hold it. With ``by``, each symbol is drawn as its own line.

A long series is reduced to the chart's resolution before it is drawn: each
pixel column keeps the lowest and the highest value of the samples it covers
(in their order), and the trend shading keeps the state most of them hold.

The PNG is written whole or not at all: to a temporary file beside the output,
renamed over it once complete; ``-`` writes it to standard output.
"""
from __future__ import annotations

import io
import os
import sys
import tempfile
from pathlib import Path
from typing import Any, Dict, Optional, Tuple

import numpy as np
import pandas as pd

from ._functions import indicators
from ._prices import PriceFileError, read_prices
from ._series import column_name


class ChartError(Exception):
    """A problem with the input or the output, told in one line."""


def read(path: str, options: Dict[str, Any]) -> Tuple[Dict[str, pd.Series], str]:
    """The prices of each series of the file (one, or one per symbol under
    ``by``), in time order, and the price column's name. ``-`` is standard input."""
    source: Any = sys.stdin.buffer if path == "-" else path
    try:
        prices = read_prices(source, **options)
    except PriceFileError as error:
        raise ChartError(error.command_message()) from None
    if isinstance(prices, pd.Series):
        return {"": prices}, str(prices.name)
    symbol, price = prices.columns
    return {str(key): group[price] for key, group in prices.groupby(symbol, sort=False)}, str(price)


def _stretch(table: pd.DataFrame, last: Optional[int] = None, start: Any = None, end: Any = None) -> pd.DataFrame:
    """The rows to draw: from `start` to `end` (dates, or row numbers), then the last `last`."""
    if start is not None or end is not None:
        if isinstance(table.index, pd.DatetimeIndex):
            try:
                start = None if start is None else pd.Timestamp(start)
                end = None if end is None else pd.Timestamp(end)
            except ValueError as error:
                raise ChartError(f"--start/--end: {error}") from None
        else:
            try:
                start = None if start is None else int(start)
                end = None if end is None else int(end)
            except ValueError:
                raise ChartError("--start/--end: the file has no dates, so they are row numbers") from None
        keep = np.ones(len(table), dtype=bool)
        if start is not None:
            keep &= table.index >= start
        if end is not None:
            keep &= table.index <= end
        table = table[keep]
    if last is not None:
        table = table.iloc[-last:]
    if table.empty:
        raise ChartError("no rows in the stretch asked for")
    return table


def _bin_size(count, columns):
    """Samples per bin, so that about `columns` bins cover `count` samples;
    None when every sample fits."""
    if count <= 2 * columns:
        return None
    return -(-count // columns)


def _in_bins(values, size, fill):
    """`values` as rows of `size` samples, the last one padded with `fill`."""
    bins = -(-values.size // size)
    padded = np.full(bins * size, fill, dtype=values.dtype)
    padded[:values.size] = values
    return padded.reshape(bins, size)


def _envelope(x, values, size):
    """Per bin, the lowest and the highest value, in their order: the line a
    full-resolution plot would cover at this width."""
    if size is None:
        return x, values
    rows = _in_bins(values, size, np.nan)
    empty = np.isnan(rows).all(axis=1)
    lowest = np.argmin(np.where(np.isnan(rows), np.inf, rows), axis=1)
    highest = np.argmax(np.where(np.isnan(rows), -np.inf, rows), axis=1)
    start = np.arange(rows.shape[0]) * size
    positions = np.column_stack([start + np.minimum(lowest, highest), start + np.maximum(lowest, highest)])
    positions = np.minimum(positions.ravel(), values.size - 1)
    points = values[positions]
    points[np.repeat(empty, 2)] = np.nan
    return x[positions], points


def _trend_shares(x, trend, size):
    """Per bin, its first time and the shares of its samples in trend state
    +1 and -1: on a short series, each sample is its own bin (a share of 0 or
    1); on a long one, a bin of mixed states is shaded in part, never lost."""
    if size is None:
        return x, (trend == 1.0).astype(np.float64), (trend == -1.0).astype(np.float64)
    rows = _in_bins(trend, size, np.nan)
    known = np.maximum((~np.isnan(rows)).sum(axis=1), 1)
    up = (rows == 1.0).sum(axis=1) / known
    down = (rows == -1.0).sum(axis=1) / known
    return x[np.arange(rows.shape[0]) * size], up, down


def _angle_gaps(x, angle):
    """NaN between two points where the angle wraps (falls by more than 180
    degrees), so that the wrap is a gap and not a vertical stroke."""
    wraps = np.flatnonzero(np.diff(angle) < -180.0) + 1
    if wraps.size == 0:
        return x, angle
    return np.insert(x, wraps, x[wraps]), np.insert(angle, wraps, np.nan)


def _table(prices: pd.Series, period: int) -> pd.DataFrame:
    table = indicators(prices.to_numpy(), period)
    table.index = prices.index
    table.insert(0, "price", prices.to_numpy())
    return table


def _umask() -> int:
    """The process's umask, read without changing it where Linux shows it (os.umask both sets and
    reads it, which another thread could see)."""
    try:
        with open("/proc/self/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError, IndexError):
        pass
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def _mode_for(output: str) -> int:
    """The permissions the PNG gets: the replaced file's, or those a newly created file gets."""
    try:
        return os.stat(output).st_mode & 0o7777
    except OSError:
        return 0o666 & ~_umask()


def _write(figure: Any, output: str, dpi: int) -> None:
    """The PNG whole or not at all, with the permissions a file written in place would have (a
    temporary file is created private, readable by its owner only)."""
    image = io.BytesIO()
    figure.savefig(image, dpi=dpi, format="png")
    if output == "-":
        sys.stdout.buffer.write(image.getvalue())
        sys.stdout.buffer.flush()
        return
    folder = os.path.dirname(os.path.abspath(output))
    try:
        handle, temporary = tempfile.mkstemp(prefix=".chart-", suffix=".png", dir=folder)
    except OSError as error:
        raise ChartError(f"{output}: cannot be written: {error.strerror or error}") from None
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(image.getvalue())
            os.fchmod(file.fileno(), _mode_for(output))
        os.replace(temporary, output)
    except OSError as error:
        os.unlink(temporary)
        raise ChartError(f"{output}: cannot be written: {error.strerror or error}") from None


def draw(path: str, output: str, period: int = 20, options: Optional[Dict[str, Any]] = None, width: int = 1400,
         height: int = 1000, last: Optional[int] = None, start: Optional[str] = None,
         end: Optional[str] = None) -> None:
    """Draws the price, the phasor angle, and the cycle period over the shaded
    trend state of the price file `path` into the PNG file `output`;
    `options` are read_prices' arguments."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    series, price_name = read(path, dict(options or {}))
    tables = {symbol: _stretch(_table(prices, period), last, start, end) for symbol, prices in series.items()}

    dpi = 100
    figure, (price_axis, angle_axis, cycle_axis) = plt.subplots(
        3, 1, sharex=True, figsize=(width / dpi, height / dpi), dpi=dpi,
        height_ratios=[3, 2, 2],
    )
    name = "standard input" if path == "-" else Path(path).name
    figure.suptitle(f"{name}: cycle indicators, period {period}")
    several = len(tables) > 1
    lows, highs = [], []
    for symbol, table in tables.items():
        label = symbol if several else None
        x = table.index.to_numpy()
        size = _bin_size(len(table), int(width * 0.9))
        price_axis.plot(*_envelope(x, table["price"].to_numpy(), size), linewidth=0.8, label=label,
                        color=None if several else "black")
        angle = table[column_name("phasor", period)].to_numpy()
        ax_x, ax_angle = _angle_gaps(*_envelope(x, angle, size))
        angle_axis.plot(ax_x, ax_angle, linewidth=0.8, color=None if several else "tab:blue")
        finite = angle[np.isfinite(angle)]
        if finite.size:
            lows.append(float(finite.min()))
            highs.append(float(finite.max()))
        cycle = _envelope(x, table[column_name("cycle_period", period)].to_numpy(), size)
        if not several:
            # the trend state behind the cycle period: green rises from the bottom, red
            # hangs from the top, each as high as the share of samples in that state
            trend_x, up, down = _trend_shares(x, table[column_name("trend_state", period)].to_numpy(), size)
            transform = cycle_axis.get_xaxis_transform()
            cycle_axis.fill_between(trend_x, 0, up, where=up > 0, step="post", transform=transform,
                                    color="tab:green", alpha=0.25, linewidth=0, label="trend state +1")
            cycle_axis.fill_between(trend_x, 1 - down, 1, where=down > 0, step="post", transform=transform,
                                    color="tab:red", alpha=0.25, linewidth=0, label="trend state -1")
            cycle_axis.plot(*cycle, color="tab:purple", linewidth=0.8, label="cycle period")
        else:
            cycle_axis.plot(*cycle, linewidth=0.8)
    price_axis.set_ylabel(price_name)
    if several:
        price_axis.legend(loc="upper left", fontsize="small", ncol=min(len(tables), 6), frameon=False)

    low, high = (min(lows), max(highs)) if lows else (-90.0, 180.0)
    pad = max(5.0, 0.04 * (high - low))
    angle_axis.set_ylim(low - pad, high + pad)
    for level in (-270, -180, -90, 0, 90, 180):
        if low - pad <= level <= high + pad:
            angle_axis.axhline(level, color="grey", linewidth=0.7, linestyle="--")
    angle_axis.set_yticks([t for t in (-270, -180, -90, 0, 90, 180) if low - pad <= t <= high + pad])
    angle_axis.set_ylabel("phasor angle (deg)")
    cycle_axis.set_ylabel("cycle period (samples)")
    cycle_axis.set_ylim(0, 62)
    if not several:
        cycle_axis.legend(loc="lower left", bbox_to_anchor=(0.0, 1.0), fontsize="small", ncol=3, frameon=False)

    for axis in (price_axis, angle_axis, cycle_axis):
        axis.grid(True, linewidth=0.3)
    figure.tight_layout()
    try:
        _write(figure, output, dpi)
    finally:
        plt.close(figure)
