"""pandas in and out: which column holds the price, the symbols of a wide or a
long frame, the time order of a DatetimeIndex, the result's labels, and the
``quorvane`` accessor.

Each series, however it was given, becomes an item of ``_series.many``: its
prices in time order and where its values go. The results keep the rows of
the input, in its order and with its index.
"""
from __future__ import annotations

import collections.abc
import functools
from typing import Any, Hashable, List, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _rules, _series

Names = Tuple[str, ...]
ALL: Names = _series.NAMES


def price_column(frame: pd.DataFrame, column: Optional[Hashable], excluded: Sequence[Hashable]) -> Hashable:
    """The name of the price column of `frame`: `column` (exactly, or as the
    rules compare names: case, blanks, ``_`` and ``-`` aside), by default the
    one named close, else its one numeric column other than `excluded`."""
    names = list(frame.columns)
    if column is not None and column in names:
        return column
    wanted = _rules.PRICE_NAME if column is None else str(column)
    matches = _rules.matching(names, wanted)
    if len(matches) == 1:
        return matches[0]
    listing = ", ".join(repr(name) for name in names)
    if matches:
        raise ValueError(f"several columns are named {wanted!r} ({', '.join(map(repr, matches))}): "
                         "name the price column with column=")
    if column is not None:
        raise ValueError(f"no column named {column!r} (the columns are: {listing})")
    numeric = [name for name in names if name not in excluded and pd.api.types.is_numeric_dtype(frame[name])
               and not pd.api.types.is_bool_dtype(frame[name])]
    if len(numeric) == 1:
        return numeric[0]
    raise ValueError(f"no column named 'close', and {len(numeric)} numeric columns to choose from "
                     f"(the columns are: {listing}): name the price column with column=")


def _close_column(frame: pd.DataFrame) -> Optional[Hashable]:
    """The column named close, where a frame has one: it is then one series'
    table (open, high, low, close, volume, ...), not one column per symbol."""
    matches = _rules.matching(list(frame.columns), _rules.PRICE_NAME)
    if len(matches) > 1:
        raise ValueError(f"several columns are named 'close' ({', '.join(map(repr, matches))}): "
                         "name the price column with column=")
    return matches[0] if matches else None


# ---- time order ------------------------------------------------------------

def _when(times: np.ndarray, position: int) -> str:
    return str(pd.Timestamp(times[position]))


def time_order(times: Optional[np.ndarray], count: int, where: str, newest_first: bool,
               sort: bool) -> Optional[np.ndarray]:
    """The positions of a series' rows in time order, or None where they are
    in it already. `times` are the `count` rows' datetime64 values (None:
    the rows carry no time, and run oldest first unless `newest_first`). A series
    whose times fall all the way is taken newest first only with
    `newest_first` or `sort`; one in any other disorder only with `sort`. A
    time given twice, or no time (NaT), is refused whatever is asked."""
    if times is None:
        if sort:
            raise ValueError(f"{where}: sort=True orders by a DatetimeIndex, and these prices have none")
        return np.arange(count - 1, -1, -1) if newest_first and count > 1 else None
    stamps = times.view(np.int64)
    absent = np.isnat(times)
    if absent.any():
        raise ValueError(f"{where}: the index holds no time (NaT) at position {int(np.flatnonzero(absent)[0])}")
    if count < 2:
        return None
    steps = np.diff(stamps)
    if not sort:
        wrong = steps >= 0 if newest_first else steps <= 0
        if not wrong.any():
            return np.arange(count - 1, -1, -1) if newest_first else None
        if not newest_first and (steps < 0).all():
            raise ValueError(f"{where}: the index falls from {_when(times, 0)} to {_when(times, count - 1)}: "
                             "the prices run newest first; pass newest_first=True to compute them oldest first")
        bad = int(np.flatnonzero(wrong)[0]) + 1
        if steps[bad - 1] == 0:
            raise ValueError(f"{where}: the index holds {_when(times, bad)} twice, at positions {bad - 1} and {bad}")
        if newest_first and bad == 1 and (steps > 0).all():
            raise ValueError(f"{where}: newest_first=True, but the index rises from {_when(times, 0)} "
                             f"to {_when(times, count - 1)}")
        run = "newest first" if newest_first else "oldest first"
        raise ValueError(f"{where}: the index is out of time order ({run}) at position {bad} "
                         f"({_when(times, bad)}, after {_when(times, bad - 1)} at position {bad - 1}); "
                         "pass sort=True to compute in time order")
    order = np.argsort(stamps, kind="stable")
    repeated = np.flatnonzero(np.diff(stamps[order]) == 0)
    if repeated.size:
        first, second = sorted((int(order[repeated[0]]), int(order[repeated[0] + 1])))
        raise ValueError(f"{where}: the index holds {_when(times, first)} twice, at positions {first} and {second}")
    if (order == np.arange(count)).all():
        return None
    return order


def _datetimes(index: pd.Index) -> Optional[np.ndarray]:
    """The index's times as datetime64 (the instants of a time-zone aware
    one), or None where it holds none."""
    if isinstance(index, pd.DatetimeIndex):
        return index.asi8.view("datetime64[ns]")
    return None


# ---- the result's labels ---------------------------------------------------

@functools.lru_cache(maxsize=64)
def columns(period: int, names: Names) -> pd.Index:
    """The result's column labels: made once per period, as pandas takes a
    tenth of the time to build a frame from a ready Index than from a list."""
    return pd.Index([_series.column_name(name, period) for name in names])


def _result(rows: np.ndarray, index: pd.Index, period: int, names: Names) -> Any:
    labels = columns(period, names)
    if len(names) == 1:
        return pd.Series(rows[0], index=index, name=labels[0])
    return pd.DataFrame(rows.T, index=index, columns=labels, copy=False)


# ---- the shapes of input ---------------------------------------------------

def _wide(frame: pd.DataFrame, period: int, names: Names, missing: str, workers: Optional[int],
          order: Optional[np.ndarray]) -> pd.DataFrame:
    count = len(names)
    table = np.empty((frame.shape[1] * count, len(frame)), dtype=np.float64)
    dtypes = set(frame.dtypes)
    wheres = [f"column {symbol!r}" for symbol in frame.columns]
    dtype = next(iter(dtypes)) if len(dtypes) == 1 else None
    nullable = dtype is not None and not isinstance(dtype, np.dtype) and pd.api.types.is_numeric_dtype(dtype) \
        and not pd.api.types.is_bool_dtype(dtype)
    if nullable or (isinstance(dtype, np.dtype) and dtype.kind in "iuf"):
        # one numpy dtype (pandas keeps it as one block): the symbols as the
        # rows of one array, converted a run of rows at a time; a nullable
        # one (Float64, Int64) as doubles with NaN for pd.NA first, as a
        # Series of it is read
        prices = (frame.to_numpy(dtype=np.float64, na_value=np.nan) if nullable else frame.to_numpy()).T
        if order is None:
            _series.block(prices, wheres, period, names, missing, workers, table)
        else:
            in_time_order = np.empty_like(table)
            _series.block(prices[:, order], wheres, period, names, missing, workers, in_time_order)
            table[:, order] = in_time_order
    else:
        ordered = frame if order is None else frame.iloc[order]
        series = [(ordered.iloc[:, j], wheres[j],
                   table[j * count:(j + 1) * count] if order is None else (table[j * count:(j + 1) * count], order))
                  for j in range(frame.shape[1])]
        _series.many(series, period, names, missing, workers)
    if count == 1:
        return pd.DataFrame(table.T, index=frame.index, columns=frame.columns, copy=False)
    return pd.DataFrame(table.T, index=frame.index, copy=False,
                        columns=_symbol_columns(tuple(frame.columns), frame.columns.name, period, names).copy())


@functools.lru_cache(maxsize=16)
def _symbol_columns(symbols: Tuple[Hashable, ...], level: Hashable, period: int, names: Names) -> pd.MultiIndex:
    """A wide result's (symbol, indicator) labels, kept for the next call on
    the same symbols: building them took about a millisecond of 500 symbols'
    25 ms. Each result takes a copy (which shares the levels), so that
    renaming one result's labels renames no other's."""
    labels = columns(period, names)
    return pd.MultiIndex.from_tuples([(symbol, name) for symbol in symbols for name in labels],
                                     names=[level or "symbol", "indicator"])


def _grouped(prices: pd.Series, groups: dict, times: Optional[np.ndarray], label: str, period: int, names: Names,
             missing: str, workers: Optional[int], newest_first: bool, sort: bool) -> np.ndarray:
    """The rows of a long series whose symbols are `groups` (key: positions),
    each computed in its time order; rows of no group stay NaN."""
    table = np.full((len(names), len(prices)), np.nan)
    ordered, wheres = [], []
    for key, positions in groups.items():
        where = f"{label}={key!r}"
        run = isinstance(positions, slice)
        count = positions.stop - positions.start if run else positions.size
        order = time_order(None if times is None else times[positions], count, where, newest_first, sort)
        if run and order is not None:
            positions = np.arange(positions.start, positions.stop)
        ordered.append(positions if order is None else positions[order])
        wheres.append(where)
    dtype = prices.dtype
    numeric = isinstance(dtype, np.dtype) and dtype.kind in "iuf"
    if numeric and all(isinstance(positions, slice) for positions in ordered):
        # the runs end to end, each in time order: the prices as they lie
        offsets = np.array([positions.start for positions in ordered] + [len(prices)], dtype=np.int64)
        _series.ragged(prices.to_numpy(), offsets, wheres, period, names, missing, workers, table)
        return table
    ordered = [np.arange(p.start, p.stop) if isinstance(p, slice) else p for p in ordered]
    if numeric:
        # the symbols end to end in one array: one gather, one scatter, runs of symbols at a time
        everything = np.concatenate(ordered) if ordered else np.zeros(0, dtype=np.int64)
        offsets = np.zeros(len(ordered) + 1, dtype=np.int64)
        np.cumsum([positions.size for positions in ordered], out=offsets[1:])
        values = prices.to_numpy()
        if everything.size == values.size and (np.diff(everything) == 1).all():
            # each symbol's rows together and in time order already: no gather, no scatter
            _series.ragged(values, offsets, wheres, period, names, missing, workers, table)
            return table
        rows = np.empty((len(names), everything.size))
        _series.ragged(values[everything], offsets, wheres, period, names, missing, workers, rows)
        table[:, everything] = rows
        return table
    series = [(prices.iloc[positions], where, (table, positions)) for positions, where in zip(ordered, wheres)]
    _series.many(series, period, names, missing, workers)
    return table


def _groups(frame: pd.DataFrame, keys: List[Hashable]) -> dict:
    """Each symbol's row positions, in the frame's order, by symbol in order
    of first appearance; rows of no symbol (a missing key) in none. One key
    is factorized by pandas and split by numpy: a tenth of groupby's time.
    Where every symbol's rows lie in one run, the positions are slices."""
    if len(keys) > 1:
        return frame.groupby(keys, sort=False).indices
    column = frame[keys[0]]
    values = column.to_numpy()
    if values.dtype == object and values.size > 1:
        # a long table mostly holds each symbol's rows together: hashing one
        # row a run, not every row, is most of the time saved
        heads = np.concatenate([[0], np.flatnonzero(values[1:] != values[:-1]) + 1])
        if heads.size * 8 < values.size:
            codes, symbols = pd.factorize(values[heads], sort=False)
            bounds = np.append(heads, values.size)
            if codes.size == len(symbols) and (codes >= 0).all():
                # every symbol in one run: the runs are the groups, as slices
                return {symbol: slice(int(bounds[run]), int(bounds[run + 1])) for run, symbol in enumerate(symbols)}
            codes = np.repeat(codes, np.diff(bounds))
        else:
            codes, symbols = pd.factorize(column, sort=False)
    else:
        codes, symbols = pd.factorize(column, sort=False)
    order = np.argsort(codes, kind="stable")
    counts = np.bincount(codes[codes >= 0], minlength=len(symbols))
    order = order[np.count_nonzero(codes < 0):]  # the rows of no symbol sort first
    return dict(zip(symbols, np.split(order, np.cumsum(counts)[:-1])))


def _long(frame: pd.DataFrame, period: int, names: Names, missing: str, by: Any, column: Optional[Hashable],
          workers: Optional[int], newest_first: bool, sort: bool) -> Any:
    keys = list(by) if isinstance(by, (list, tuple)) else [by]
    for key in keys:
        if key not in frame.columns:
            raise ValueError(f"by: no column named {key!r} (the columns are: "
                             + ", ".join(repr(name) for name in frame.columns) + ")")
    prices = frame[price_column(frame, column, keys)]
    groups = _groups(frame, keys)
    times = _datetimes(frame.index)
    if sort and times is None:
        raise ValueError("sort=True orders by a DatetimeIndex, and this frame has none")
    table = _grouped(prices, groups, times, str(by), period, names, missing, workers, newest_first, sort)
    return _result(table, frame.index, period, names)


def _symbol_and_time(index: pd.MultiIndex) -> Tuple[List[int], int]:
    """The levels of a (symbol, date) MultiIndex: those that name the symbol,
    and the one that holds the time."""
    timed = [level for level in range(index.nlevels) if isinstance(index.levels[level], pd.DatetimeIndex)]
    if len(timed) != 1:
        raise ValueError(f"a MultiIndex of prices needs one level of times beside the symbol's, not {len(timed)} "
                         f"(its levels: {list(index.names)})")
    return [level for level in range(index.nlevels) if level != timed[0]], timed[0]


def _multi(prices: pd.Series, period: int, names: Names, missing: str, workers: Optional[int],
           newest_first: bool, sort: bool) -> Any:
    """A Series on a (symbol, date) MultiIndex: each symbol its own series."""
    index = prices.index
    symbol_levels, time_level = _symbol_and_time(index)
    times = _datetimes(pd.DatetimeIndex(index.get_level_values(time_level)))
    levels = symbol_levels[0] if len(symbol_levels) == 1 else symbol_levels
    groups = prices.groupby(level=levels, sort=False).indices
    label = "symbol" if len(symbol_levels) > 1 else str(index.names[symbol_levels[0]] or "symbol")
    table = _grouped(prices, groups, times, label, period, names, missing, workers, newest_first, sort)
    return _result(table, index, period, names)


def _ordered_series(prices: pd.Series, period: int, names: Names, missing: str, newest_first: bool,
                    sort: bool) -> Any:
    order = time_order(_datetimes(prices.index), len(prices), "prices", newest_first, sort)
    if order is None:
        return _result(_series.one(prices, period, names, missing), prices.index, period, names)
    rows = np.empty((len(names), len(prices)))
    rows[:, order] = _series.one(prices.iloc[order], period, names, missing)
    return _result(rows, prices.index, period, names)


def apply(prices: Any, period: Any, names: Names, missing: str, by: Any, column: Optional[Hashable],
          workers: Any, newest_first: bool = False, sort: bool = False) -> Any:
    """The indicators `names` of any input the public functions take."""
    period = _series.period_argument(period)
    missing = _series.missing_argument(missing)
    workers = _series.workers_argument(workers)
    if isinstance(prices, pd.DataFrame):
        if by is not None:
            return _long(prices, period, names, missing, by, column, workers, newest_first, sort)
        if column is None:
            column = _close_column(prices)
        if column is None:
            if isinstance(prices.index, pd.MultiIndex):
                raise ValueError("a frame on a MultiIndex is read one column per symbol only with its price "
                                 "column named: pass column= (or by= for a symbol column)")
            order = time_order(_datetimes(prices.index), len(prices), "prices", newest_first, sort)
            return _wide(prices, period, names, missing, workers, order)
        prices = prices[price_column(prices, column, ())]
    elif by is not None or column is not None:
        raise TypeError("by= and column= choose within a DataFrame, not a " + type(prices).__name__)
    if isinstance(prices, pd.Series):
        if isinstance(prices.index, pd.MultiIndex):
            return _multi(prices, period, names, missing, workers, newest_first, sort)
        return _ordered_series(prices, period, names, missing, newest_first, sort)
    if sort:
        raise ValueError("sort=True orders by a DatetimeIndex: pass a Series or a DataFrame that has one")
    if not isinstance(prices, (np.ndarray, collections.abc.Sequence)):
        prices = np.asarray(prices)
    if newest_first:
        prices = np.asarray(prices)[::-1]
    rows = _series.one(prices, period, names, missing)
    if newest_first:
        rows = rows[:, ::-1]
    if len(names) == 1:
        return rows[0]
    return _result(rows, pd.RangeIndex(rows.shape[1]), period, names)


# ---- the accessor ----------------------------------------------------------

class Accessor:
    """The indicators of this object's prices: ``frame.quorvane.indicators(period=20)``.

    Each method takes the same arguments as the module's function of the same
    name, the prices being this DataFrame or Series. A frame with a column
    named close (open, high, low, close, volume, ...) computes that column.
    """

    def __init__(self, prices: Any) -> None:
        self._prices = prices

    def phasor(self, period: int = 20, **options: Any) -> Any:
        """``quorvane.phasor`` of these prices."""
        return apply(self._prices, period, ("phasor",), **_options(options))

    def cycle_period(self, period: int = 20, **options: Any) -> Any:
        """``quorvane.cycle_period`` of these prices."""
        return apply(self._prices, period, ("cycle_period",), **_options(options))

    def trend_state(self, period: int = 20, **options: Any) -> Any:
        """``quorvane.trend_state`` of these prices."""
        return apply(self._prices, period, ("trend_state",), **_options(options))

    def indicators(self, period: int = 20, **options: Any) -> pd.DataFrame:
        """``quorvane.indicators`` of these prices."""
        return apply(self._prices, period, ALL, **_options(options))


_OPTIONS = {"missing": "nan", "by": None, "column": None, "workers": None, "newest_first": False, "sort": False}


def _options(given: dict) -> dict:
    unknown = sorted(set(given) - set(_OPTIONS))
    if unknown:
        raise TypeError(f"unexpected option {unknown[0]!r} (the options are: {', '.join(_OPTIONS)})")
    return {**_OPTIONS, **given}


pd.api.extensions.register_dataframe_accessor("quorvane")(Accessor)
pd.api.extensions.register_series_accessor("quorvane")(Accessor)
