"""The work behind the public functions: prices read into float32, the library
called, its values widened to float64, missing prices marked, and many series
spread over a thread pool.

A single series takes three steps, all in numpy or the library, so that the
GIL is released through all but their bookkeeping:

1. ``_read``: any one-dimensional price input becomes one contiguous float32
   array, with a boolean array of the indices that hold no usable price
   (missing, NaN or infinite); a finite price that float cannot hold is refused.
2. ``_fill``: one indicator is its own export of the Quorvane library; more
   than one come from one pass of the stream library's
   ``QuorvaneStreamPushMany`` on a fresh state, which writes the three with
   the bits of the three exports at the cost of one angle chain. Either way
   the float32 results land in scratch rows prefilled with NaN (the warm-up,
   which the library leaves unwritten) and are widened, exactly, into the
   float64 result.
3. ``_blank``: unless the library's own values were asked for, every index whose
   window of ``period`` samples holds an unusable price becomes NaN.
"""
from __future__ import annotations

import ctypes
import math
import numbers
import os
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _library
from . import _stream_layout

_LIBRARY, LIBRARY_PATH = _library.load()
_INT32_MAX = 2**31 - 1
_FLOAT_MAX = float(np.finfo(np.float32).max)
STREAM_MAX_PERIOD = _stream_layout.LONGEST_PERIOD  # longer windows take the three exports

# (public name, the library's function), in the order indicators() returns them.
INDICATORS = (
    ("phasor", _LIBRARY.PhasorIndicator),
    ("cycle_period", _LIBRARY.CyclePeriods),
    ("trend_state", _LIBRARY.TrendState),
)
NAMES = tuple(name for name, _ in INDICATORS)
_EXPORTS = dict(INDICATORS)
_MISSING = ("nan", "library")

# The threads that measured fastest for many symbols on the machine the
# package was tuned on (python/benchmarks/many_symbols.py, 500 x 10,000 on 12
# cores of a Zen 5: 5 to 7 workers best, 8 and more slower): past them, the
# memory traffic of widening the results, not the library, sets the pace.
DEFAULT_WORKERS = 6

warnings.filterwarnings("ignore", message="overflow encountered in cast", category=RuntimeWarning,
                        module=r"quorvane\._series$")
# The sum that tells whether every price is finite is NaN when both
# infinities are among them: the answer, not a fault.
warnings.filterwarnings("ignore", message="invalid value encountered in reduce", category=RuntimeWarning,
                        module=r"quorvane\._series$")


def _declare_stream(library: ctypes.CDLL) -> ctypes.CDLL:
    address, int32 = ctypes.c_void_p, ctypes.c_int32
    library.QuorvaneStreamStateSize.argtypes = [int32]
    library.QuorvaneStreamStateSize.restype = int32
    library.QuorvaneStreamInit.argtypes = [address, int32, int32]
    library.QuorvaneStreamInit.restype = int32
    library.QuorvaneStreamPushMany.argtypes = [address, address, int32, address, address, address]
    library.QuorvaneStreamPushMany.restype = int32
    return library


_stream_library: Optional[ctypes.CDLL] = None


def _stream() -> ctypes.CDLL:
    """The stream library, loaded on first use with the functions of a one-pass computation."""
    global _stream_library
    if _stream_library is None:
        _stream_library = _library.load("QuorvaneStream", _declare_stream)[0]
    return _stream_library


def column_name(indicator, period):
    """What a result of `indicator` over `period` is named: phasor_20, cycle_period_20, ..."""
    return f"{indicator}_{period}"


def period_argument(period):
    if isinstance(period, bool) or not isinstance(period, numbers.Integral):
        raise TypeError(f"period must be an integer, not {type(period).__name__}")
    period = int(period)
    if period < 2:
        raise ValueError(f"period must be at least 2 samples, not {period}")
    if period > _INT32_MAX:
        raise ValueError(f"period must fit a 32-bit integer, not {period}")
    return period


def missing_argument(missing):
    if missing not in _MISSING:
        raise ValueError(f"missing must be 'nan' or 'library', not {missing!r}")
    return missing


def workers_argument(workers):
    """The number of threads, or None for as many as the machine has cores."""
    if workers is None:
        return None
    if isinstance(workers, bool) or not isinstance(workers, numbers.Integral) or workers < 1:
        raise ValueError(f"workers must be a whole number of threads, at least 1, not {workers!r}")
    return int(workers)


def _refuse_kind(dtype, where):
    raise TypeError(f"{where}: prices must be real numbers, not {dtype}")


def _values(prices, where):
    """The prices as a one-dimensional numpy array of a real dtype, and the
    indices masked as missing (None when nothing is masked)."""
    masked = None
    if type(prices) is np.ndarray:
        array = prices
    elif isinstance(prices, pd.Series):
        dtype = prices.dtype
        if pd.api.types.is_extension_array_dtype(dtype):
            # Float64, Int64, UInt8, ...: pd.NA is a missing price.
            if not pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_bool_dtype(dtype):
                _refuse_kind(dtype, where)
            array = prices.to_numpy(dtype=np.float64, na_value=np.nan)
        else:
            array = prices.to_numpy()
    elif isinstance(prices, np.ma.MaskedArray):
        masked = np.ma.getmaskarray(prices)
        array = np.ma.getdata(prices)
        if not masked.any():
            masked = None
    else:
        array = np.asarray(prices)
    if array.ndim != 1:
        raise ValueError(f"{where}: prices must be one-dimensional, not of shape {array.shape}")
    if array.dtype.kind == "O":
        # Python objects: numbers, None, pd.NA and NaN are read, anything else refused.
        kind = pd.api.types.infer_dtype(array, skipna=True)
        if kind not in ("floating", "integer", "mixed-integer-float", "decimal", "empty"):
            raise TypeError(f"{where}: prices must be real numbers, not {kind} values")
        absent = pd.isna(array)
        array = np.where(absent, np.nan, array).astype(np.float64)
    elif array.dtype.kind not in "iuf":
        _refuse_kind(array.dtype, where)
    if array.size > _INT32_MAX:
        raise ValueError(f"{where}: {array.size} prices, more than the library takes in one call ({_INT32_MAX})")
    return array, masked


def single_price(price):
    """One price rounded to float as the library takes it (a Python float), refused
    as _read refuses it when it is finite but beyond the float range."""
    single = ctypes.c_float(price).value
    if math.isinf(single) and math.isfinite(price):
        raise ValueError(f"the price {price!r} is beyond the float range (+-{_FLOAT_MAX:.9g})")
    return single


def _read(prices, where):
    """The prices as contiguous float32, and the unusable indices (None if none)."""
    array, masked = _values(prices, where)
    if array.dtype == np.float32 and array.flags.c_contiguous:
        single = array
    else:
        # A double beyond the float range becomes an infinity here, and is
        # refused below (the module's warning filter keeps numpy quiet about it).
        single = np.ascontiguousarray(array, dtype=np.float32)
    total = float(np.add.reduce(single)) if single.size else 0.0
    if masked is None and total - total == 0:  # the sum is finite only when every price is
        return single, None
    if array.dtype.kind == "f" and array.dtype.itemsize > 4:
        # A finite double that rounds past the float range would reach the
        # library as an infinity: refused, as the command refuses it.
        beyond = np.isinf(single) & np.isfinite(array)
        if masked is not None:
            beyond &= ~masked
        if beyond.any():
            position = int(np.flatnonzero(beyond)[0])
            label = ""
            if isinstance(prices, pd.Series) and not isinstance(prices.index, pd.RangeIndex):
                label = f" (index {prices.index[position]!r})"
            raise ValueError(f"{where}: the price at position {position}{label}, {array[position]!r}, "
                             f"is beyond the float range (+-{_FLOAT_MAX:.9g})")
    if masked is not None:
        if np.may_share_memory(single, array):
            single = single.copy()  # the caller's array is never written
        single[masked] = np.nan  # a masked entry reaches the library as NaN, whatever its data
    unusable = ~np.isfinite(single)
    return single, (unusable if unusable.any() else None)


def _blank(rows: np.ndarray, unusable: np.ndarray, period: int) -> None:
    """NaN in every row at each index whose window of `period` samples ending
    there holds an unusable price."""
    counts = np.cumsum(unusable, dtype=np.int64)
    in_window = counts.copy()
    in_window[period:] -= counts[:-period]
    rows[:, in_window > 0] = np.nan


def _address(array: Any) -> int:
    """The address of a contiguous array's first element; the ctypes view is
    taken only where the buffer is read-only, as it costs twice as long."""
    try:
        return ctypes.addressof(ctypes.c_char.from_buffer(array))
    except TypeError:
        return array.ctypes.data


_KEPT_BYTES = 1 << 22  # scratch memory a thread keeps for the next series; larger is made afresh


class _Scratch(threading.local):
    """Each thread's working memory, kept between series of one size and
    period: a stream state and the float32 rows the library writes."""

    def __init__(self) -> None:
        self.state: Optional[ctypes.Array] = None
        self.state_period = 0
        self.state_size = 0
        self.rows: Optional[np.ndarray] = None
        self.rows_period = -1

    def stream_state(self, period: int) -> Tuple[Any, int]:
        if self.state_period == period and self.state is not None:
            return self.state, self.state_size
        size = _stream().QuorvaneStreamStateSize(period)
        state = (ctypes.c_double * -(-size // 8))()  # aligned for a double, as the library asks
        if size <= _KEPT_BYTES:
            self.state, self.state_period, self.state_size = state, period, size
        return state, size

    def float_rows(self, count: int, size: int, period: int) -> np.ndarray:
        """`count` float32 rows of `size`, NaN in the warm-up."""
        rows = self.rows
        if rows is not None and rows.shape[1] == size and self.rows_period == period:
            return rows[:count]
        rows = np.empty((3, size), dtype=np.float32)
        rows[:, :period + 1] = np.nan  # the library never writes there, so it stays NaN
        if rows.nbytes <= _KEPT_BYTES:
            self.rows, self.rows_period = rows, period
        return rows[:count]


_scratch = _Scratch()


def _compute(source: int, count: int, period: int, names: Sequence[str], scratch: np.ndarray) -> None:
    """Writes the series of each indicator in `names` over the `count`
    float32 prices at address `source` into its float32 row of `scratch`,
    whose warm-up is NaN already: one indicator from its export, more from one
    pass of the stream library on a fresh state (the same bits)."""
    if len(names) > 1 and period <= STREAM_MAX_PERIOD:
        library = _stream()
        state, size = _scratch.stream_state(period)
        address = ctypes.addressof(state)
        library.QuorvaneStreamInit(address, size, period)
        outputs = dict(zip(names, (_address(row) for row in scratch)))
        library.QuorvaneStreamPushMany(address, source, count, *(outputs.get(name) for name in NAMES))
    else:
        for row, name in zip(scratch, names):
            _EXPORTS[name](source, period, count, _address(row))


def _fill(single: np.ndarray, unusable: Optional[np.ndarray], period: int, names: Sequence[str], missing: str,
          rows: np.ndarray) -> None:
    """Writes the series of each indicator in `names` over the float32 prices
    `single` into its row of `rows` (float64)."""
    count = single.size
    if count:
        scratch = _scratch.float_rows(len(names), count, period)
        _compute(_address(single), count, period, names, scratch)
        np.copyto(rows, scratch)  # float32 to float64 is exact
    if unusable is not None and missing == "nan":
        _blank(rows, unusable, period)


def one(prices: Any, period: int, names: Sequence[str], missing: str) -> np.ndarray:
    """The float64 rows of one series, one per indicator of `names`."""
    single, unusable = _read(prices, "prices")
    rows = np.empty((len(names), single.size), dtype=np.float64)
    _fill(single, unusable, period, names, missing, rows)
    return rows


Item = Tuple[Any, str, Any]


# Prices per thread below which the default takes fewer threads: a thread
# started costs about what the library takes for this many.
PRICES_PER_THREAD = 200_000


def usable_cores() -> int:
    """The cores this process may run on: its CPU set where the system
    tells it (taskset, a container's cpuset), else every core."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):  # no sched_getaffinity: Windows, macOS
        return os.cpu_count() or 1


def _threads(workers: Optional[int], tasks: int, prices: int) -> int:
    """The threads for `tasks` series of `prices` prices in all: as asked, or
    by default as many as measured fastest, at most the cores the process may
    run on, and no more than the prices keep busy."""
    if workers is None:
        workers = min(DEFAULT_WORKERS, usable_cores(), max(1, prices // PRICES_PER_THREAD))
    return max(1, min(workers, tasks))


def _runs(total: int, threads: int) -> List[Tuple[int, int]]:
    """[start, end) runs of neighbouring series, a few per thread, so that a
    thread slowed by the machine leaves little of the work waiting on it,
    and a pool of threads costs a few hand-overs, not one a series."""
    size = max(1, -(-total // (threads * 4)))
    return [(start, min(start + size, total)) for start in range(0, total, size)]


def _on_threads(work: Any, runs: List[Tuple[int, int]], threads: int) -> None:
    if threads <= 1:
        for run in runs:
            work(run)
        return
    with ThreadPoolExecutor(max_workers=threads, thread_name_prefix="quorvane") as pool:
        for _ in pool.map(work, runs):  # re-raises the first error
            pass


def many(series: List[Item], period: int, names: Sequence[str], missing: str, workers: Optional[int]) -> None:
    """Computes several independent series. `series` is a list of
    (prices, where, target) triples: `target` is either the float64 rows to
    fill, one per indicator, or a pair (rows, positions) whose columns at
    `positions` receive the series. Each series is computed on its own, in
    whichever thread, so the bits are those of one thread whatever the number
    of workers."""
    def task(item: Item) -> None:
        prices, where, target = item
        single, unusable = _read(prices, where)
        if isinstance(target, tuple):
            table, positions = target
            rows = np.empty((len(names), single.size), dtype=np.float64)
            _fill(single, unusable, period, names, missing, rows)
            table[:, positions] = rows
        else:
            _fill(single, unusable, period, names, missing, target)

    def work(run: Tuple[int, int]) -> None:
        for item in series[run[0]:run[1]]:
            task(item)

    threads = _threads(workers, len(series), sum(len(prices) for prices, _, _ in series))
    _on_threads(work, _runs(len(series), threads), threads)


def block(prices: np.ndarray, wheres: Sequence[str], period: int, names: Sequence[str], missing: str,
          workers: Optional[int], table: np.ndarray) -> None:
    """Computes the series of each row of `prices` (a two-dimensional array
    of one real dtype, a series a row) into `table`, whose rows j * k to
    j * k + k - 1 (k indicators) receive row j's. Each thread takes a run of
    rows and converts it in one numpy call each way, so that, between the
    library's calls, numpy does the work with the GIL released; a row that
    holds an unusable price is read as `many` reads it (its refusals and its
    blanks)."""
    count, size = prices.shape[1], len(names)
    one_pass = size > 1 and period <= STREAM_MAX_PERIOD
    library = _stream() if one_pass else None

    def work(run: Tuple[int, int]) -> None:
        start, end = run
        single = np.empty((end - start, count), dtype=np.float32)
        np.copyto(single, prices[start:end], casting="unsafe")  # each price rounded once to float
        totals = np.add.reduce(single, axis=1)
        scratch = np.empty(((end - start) * size, count), dtype=np.float32)
        scratch[:, :period + 1] = np.nan  # the warm-up, which the library leaves unwritten
        clean = np.isfinite(totals)  # the sum is finite only when every price is
        unclean = np.flatnonzero(~clean).tolist()
        if count and library is not None:
            # the addresses by arithmetic, two calls a row: the least the GIL is held for
            state, state_size = _scratch.stream_state(period)
            address = ctypes.addressof(state)
            source, target, step = _address(single), _address(scratch), count * 4
            outputs = [names.index(name) if name in names else None for name in NAMES]
            init, push = library.QuorvaneStreamInit, library.QuorvaneStreamPushMany
            for j in np.flatnonzero(clean).tolist():
                written = [None if k is None else target + (j * size + k) * step for k in outputs]
                init(address, state_size, period)
                push(address, source + j * step, count, written[0], written[1], written[2])
        elif count:
            for j in np.flatnonzero(clean).tolist():
                _compute(_address(single[j]), count, period, names, scratch[j * size:(j + 1) * size])
        rows = table[start * size:end * size]
        np.copyto(rows, scratch)  # float32 to float64 is exact
        for j in unclean:
            one_series, unusable = _read(prices[start + j], wheres[start + j])
            _fill(one_series, unusable, period, names, missing, rows[j * size:(j + 1) * size])

    threads = _threads(workers, prices.shape[0], prices.size)
    _on_threads(work, _runs(prices.shape[0], threads), threads)


def ragged(prices: np.ndarray, offsets: np.ndarray, wheres: Sequence[str], period: int, names: Sequence[str],
           missing: str, workers: Optional[int], rows: np.ndarray) -> None:
    """Computes the series that lie end to end in `prices` (one real dtype;
    series j is prices[offsets[j]:offsets[j + 1]]) into the same columns of
    `rows`, one row per indicator: as `block` does, a run of series
    converted in one numpy call each way and two library calls a series."""
    size = len(names)
    one_pass = size > 1 and period <= STREAM_MAX_PERIOD
    library = _stream() if one_pass else None

    def work(run: Tuple[int, int]) -> None:
        first, last = run
        low, high = int(offsets[first]), int(offsets[last])
        width = high - low
        single = np.empty(width, dtype=np.float32)
        np.copyto(single, prices[low:high], casting="unsafe")  # each price rounded once to float
        starts = offsets[first:last] - low
        lengths = offsets[first + 1:last + 1] - offsets[first:last]
        totals = np.add.reduceat(single, starts) if width else np.zeros(0, dtype=np.float32)
        clean = np.isfinite(totals) | (lengths == 0)  # the sum is finite only when every price is
        scratch = np.full((size, width), np.nan, dtype=np.float32)  # NaN where the library writes nothing
        source, target = _address(single), _address(scratch)
        outputs = [names.index(name) if name in names else None for name in NAMES]
        if library is not None:
            state, state_size = _scratch.stream_state(period)
            address = ctypes.addressof(state)
            init, push = library.QuorvaneStreamInit, library.QuorvaneStreamPushMany
        for j in np.flatnonzero(clean & (lengths > 0)).tolist():
            start, count = int(starts[j]), int(lengths[j])
            if library is not None:
                written = [None if k is None else target + (k * width + start) * 4 for k in outputs]
                init(address, state_size, period)
                push(address, source + start * 4, count, written[0], written[1], written[2])
            else:
                _compute(source + start * 4, count, period, names, scratch[:, start:start + count])
        part = rows[:, low:high]
        np.copyto(part, scratch)  # float32 to float64 is exact
        for j in np.flatnonzero(~clean).tolist():
            start, end = int(offsets[first + j]), int(offsets[first + j + 1])
            one_series, unusable = _read(prices[start:end], wheres[first + j])
            _fill(one_series, unusable, period, names, missing, rows[:, start:end])

    threads = _threads(workers, len(wheres), int(offsets[-1]))
    _on_threads(work, _runs(len(wheres), threads), threads)
