"""Quorvane's cycle indicators for numpy arrays and pandas Series.

    import quorvane
    angle = quorvane.phasor(prices, period=20)         # degrees, NaN in the warm-up
    cycle = quorvane.cycle_period(prices, period=20)   # 0 to 60 samples
    trend = quorvane.trend_state(prices, period=20)    # -1, 0 or +1
    series = quorvane.indicators(prices, period=20)    # all three

Prices run oldest first. Each result is a float32 array of the same length
(a Series with the same index, for a Series), NaN at the first period + 1
samples, which the library leaves unwritten; every other value is the
library's own, bit for bit.
"""
import ctypes
from collections import namedtuple
import numbers

import numpy as np

from . import _library

__all__ = ["phasor", "cycle_period", "trend_state", "indicators", "Indicators"]
__version__ = "0.1.0"

_LIBRARY = _library.load()
_INT32_MAX = 2**31 - 1

Indicators = namedtuple("Indicators", ["phasor", "cycle_period", "trend_state"])


def _period(period):
    if isinstance(period, bool) or not isinstance(period, numbers.Integral):
        raise TypeError(f"period must be an integer, not {type(period).__name__}")
    if not -_INT32_MAX - 1 <= int(period) <= _INT32_MAX:
        raise ValueError(f"period must fit a 32-bit integer, not {period}")
    return int(period)


def _prices(prices):
    """The prices as one contiguous float32 array, and the Series index if any."""
    index = getattr(prices, "index", None) if hasattr(prices, "to_numpy") else None
    values = prices.to_numpy() if hasattr(prices, "to_numpy") else prices
    array = np.asarray(values)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"prices must be real numbers, not {array.dtype}")
    if array.ndim != 1:
        raise ValueError(f"prices must be one-dimensional, not of shape {array.shape}")
    if array.size > _INT32_MAX:
        raise ValueError("more prices than the library takes in one call")
    return np.ascontiguousarray(array, dtype=np.float32), index


def _run(function, prices, period):
    output = np.full(prices.shape, np.nan, dtype=np.float32)
    pointer = ctypes.POINTER(ctypes.c_float)
    function(prices.ctypes.data_as(pointer), period, prices.size, output.ctypes.data_as(pointer))
    return output


def _wrap(values, index):
    if index is None:
        return values
    import pandas

    return pandas.Series(values, index=index)


def _one(function, prices, period):
    period = _period(period)
    array, index = _prices(prices)
    return _wrap(_run(function, array, period), index)


def phasor(prices, period=20):
    """The phasor angle in degrees (-270 to +180) of the cycle of `period` samples."""
    return _one(_LIBRARY.PhasorIndicator, prices, period)


def cycle_period(prices, period=20):
    """The cycle period: whole samples from 0 to 60."""
    return _one(_LIBRARY.CyclePeriods, prices, period)


def trend_state(prices, period=20):
    """0 while the market cycles, else +1 or -1 by the half of the circle the angle is in."""
    return _one(_LIBRARY.TrendState, prices, period)


def indicators(prices, period=20):
    """All three series, converting the prices once."""
    period = _period(period)
    array, index = _prices(prices)
    return Indicators(
        *(_wrap(_run(f, array, period), index) for f in (_LIBRARY.PhasorIndicator, _LIBRARY.CyclePeriods, _LIBRARY.TrendState))
    )
