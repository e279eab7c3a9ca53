"""``read_prices``: a price file read by the quorvane command's own reader,
``QuorvanePrices`` (include/quorvane_prices.h), through ctypes, or refused
with the file, the line and the column at fault and the argument that
settles it.

The reader is the command's: the same rules (``tools/price-file-rules.json``
compiled in), the same limits and the same messages, with the command's flags
named as read_prices' arguments. This module only turns the arguments into
its options and its columns into numpy arrays and a pandas Series.

>>> import io, quorvane
>>> text = "Date;Close\\n23.12.2026;1.234,5\\n22.12.2026;1.240,25\\n"
>>> prices = quorvane.read_prices(io.StringIO(text), thousands=".", newest_first=True)
>>> prices.tolist(), prices.name, str(prices.index[0].date())
([1240.25, 1234.5], 'Close', '2026-12-22')
"""
from __future__ import annotations

import ctypes
import os
import re
from typing import IO, Any, Dict, Optional, Union

import numpy as np
import pandas as pd

from . import _library, _rules

__all__ = ["read_prices", "PriceFileError"]

# The command's flags as read_prices names them, longest first where one
# begins another.
_ARGUMENTS = [
    ("--no-header --column N", "header=False, column=N"), ("--no-header", "header=False"),
    ("--thousands ", "thousands="), ("--thousands", "thousands="), ("--date-format ", "date_format="),
    ("--date-format", "date_format="), ("--newest-first", "newest_first=True"), ("--sort", "sort=True"),
    ("--strict", "strict=True"), ("--by ", "by="), ("--by", "by="), ("--column N", "column=N"),
    ("--column ", "column="), ("--column", "column="), ("--skip-rows ", "skip_rows="), ("--skip-rows", "skip_rows="),
    ("--decimal-comma", "decimal_comma=True"), ("--delimiter", "delimiter="),
]


class PriceFileError(ValueError):
    """A price file refused: where (file, line, column), why (``kind``, a
    stable name of the fault), and the flag that settles it (``flag``, as the
    command names it). ``str()`` names read_prices' arguments;
    ``command_message()`` is the command's own message."""

    def __init__(self, message: str, file: str, line: Optional[int] = None, column: Optional[int] = None,
                 column_name: Optional[str] = None, kind: str = "input", flag: Optional[str] = None,
                 before_line: Optional[int] = None) -> None:
        self.file, self.line, self.column, self.column_name = file, line, column, column_name
        self.kind, self.flag, self.before_line = kind, flag, before_line
        self._command = message
        text = message
        for flag_text, argument in _ARGUMENTS:
            text = text.replace(flag_text, argument)
        super().__init__(text)

    def command_message(self) -> str:
        """The message with the command's flags, as the command and the chart print it."""
        return self._command


class _Options(ctypes.Structure):
    _fields_ = [("column", ctypes.c_char_p), ("column_number", ctypes.c_uint32), ("no_header", ctypes.c_int32),
                ("strict", ctypes.c_int32), ("newest_first", ctypes.c_int32), ("sort", ctypes.c_int32),
                ("decimal_comma", ctypes.c_int32), ("decimal_point", ctypes.c_int32), ("delimiter", ctypes.c_char),
                ("thousands", ctypes.c_char_p), ("by", ctypes.c_char_p), ("date_format", ctypes.c_char_p),
                ("skip_rows", ctypes.c_uint64), ("max_rows", ctypes.c_uint64), ("max_bytes", ctypes.c_uint64)]


class _Error(ctypes.Structure):
    _fields_ = [("message", ctypes.c_char_p), ("kind", ctypes.c_char_p), ("flag", ctypes.c_char_p),
                ("column_name", ctypes.c_char_p), ("line", ctypes.c_int64), ("before_line", ctypes.c_int64),
                ("column", ctypes.c_int32)]


def _declare(library: Any) -> Any:
    table, text, size = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32
    for name, arguments, result in (
            ("QuorvanePricesReadFile", [text, ctypes.POINTER(_Options)], table),
            ("QuorvanePricesReadBuffer", [ctypes.c_char_p, ctypes.c_size_t, text, ctypes.POINTER(_Options)], table),
            ("QuorvanePricesFree", [table], None),
            ("QuorvanePricesError", [table], ctypes.POINTER(_Error)),
            ("QuorvanePricesRows", [table], ctypes.c_int64),
            ("QuorvanePricesValues", [table], ctypes.c_void_p),
            ("QuorvanePricesTimes", [table], ctypes.c_void_p),
            ("QuorvanePricesPriceName", [table], text),
            ("QuorvanePricesDateName", [table], text),
            ("QuorvanePricesGroups", [table], ctypes.c_void_p),
            ("QuorvanePricesGroupCount", [table], ctypes.c_uint32),
            ("QuorvanePricesGroupName", [table, ctypes.c_uint32], text),
            ("QuorvanePricesLabelCount", [table], size),
            ("QuorvanePricesLabelName", [table, size], text)):
        function = getattr(library, name)
        function.argtypes, function.restype = arguments, result
    return library


_LIBRARY: Any = None
LIBRARY_PATH: Optional[str] = None  # where the reader was loaded from, once it is


def _library_loaded() -> Any:
    global _LIBRARY, LIBRARY_PATH
    if _LIBRARY is None:
        _LIBRARY, LIBRARY_PATH = _library.load("QuorvanePrices", _declare)
    return _LIBRARY


def _decoded(value: Optional[bytes]) -> Optional[str]:
    return None if value is None else value.decode("utf-8", "replace")


def _array(address: Optional[int], dtype: Any, count: int) -> np.ndarray:
    """A copy of `count` items at `address` (the table frees its own)."""
    if not count or not address:
        return np.empty(0, dtype=dtype)
    kinds: Dict[Any, Any] = {np.float64: ctypes.c_double, np.int64: ctypes.c_int64, np.uint32: ctypes.c_uint32}
    return np.ctypeslib.as_array((kinds[dtype] * count).from_address(address)).copy()


def _options(column: Any, by: Optional[str], delimiter: Optional[str], decimal_comma: Optional[bool],
             thousands: Optional[str], header: bool, date_format: Optional[str], newest_first: bool, sort: bool,
             strict: bool, skip_rows: int) -> _Options:
    """The arguments as the reader's options, checked as the command checks its flags."""
    if sort and newest_first:
        raise ValueError("sort=True puts the rows in time order, oldest first: it cannot take newest_first=True")
    options = _Options()
    if isinstance(column, bool) or (column is not None and not isinstance(column, (str, int))):
        raise TypeError(f"column is a name or a number from 1, not {column!r}")
    if isinstance(column, int):
        if column < 1:
            raise ValueError(f"column must be the price column's number from 1, not {column}")
        options.column_number = column
    elif not header and column is not None:
        raise ValueError(f"column must be the price column's number (from 1) with header=False, not {column!r}")
    elif column is not None:
        options.column = column.encode("utf-8")
    if delimiter is not None:
        if len(delimiter) != 1 or delimiter in "\"\r\n" or ord(delimiter) > 127:
            raise ValueError(f"delimiter must be one character (ASCII, not a quote or a line end), not {delimiter!r}")
        options.delimiter = delimiter.encode("ascii")
    if thousands is not None:
        if thousands not in _rules.THOUSANDS:
            raise ValueError("thousands must be one of " + ", ".join(_rules.THOUSANDS) + f", not {thousands!r}")
        options.thousands = thousands.encode("utf-8")
    if decimal_comma is not None:
        if decimal_comma and delimiter == ",":
            raise ValueError("decimal_comma=True cannot be read in a comma-separated file")
        options.decimal_comma, options.decimal_point = int(decimal_comma), int(not decimal_comma)
    options.no_header, options.strict = int(not header), int(strict)
    options.newest_first, options.sort, options.skip_rows = int(newest_first), int(sort), int(skip_rows)
    options.by = None if by is None else by.encode("utf-8")
    options.date_format = None if date_format is None else date_format.encode("utf-8")
    return options


def _read(path_or_buffer: Any, options: _Options) -> Any:
    """The reader's table for a path or a file object, and its name in messages."""
    library = _library_loaded()
    if isinstance(path_or_buffer, (str, os.PathLike)):
        name = os.fspath(path_or_buffer)
        return library.QuorvanePricesReadFile(os.fsencode(name), ctypes.byref(options)), name
    if hasattr(path_or_buffer, "read"):
        name = str(getattr(path_or_buffer, "name", "<buffer>"))
        data = path_or_buffer.read()
        data = data.encode("utf-8") if isinstance(data, str) else bytes(data)
        return library.QuorvanePricesReadBuffer(data, len(data), name.encode("utf-8"), ctypes.byref(options)), name
    raise TypeError(f"read_prices takes a path or a file object, not {type(path_or_buffer).__name__}")


def read_prices(path_or_buffer: Union[str, "os.PathLike[str]", IO[Any]], column: Union[str, int, None] = None,
                by: Optional[str] = None, delimiter: Optional[str] = None, decimal_comma: Optional[bool] = None,
                thousands: Optional[str] = None, header: bool = True, date_format: Optional[str] = None,
                newest_first: bool = False, sort: bool = False, strict: bool = False, skip_rows: int = 0) -> Any:
    """The prices of a price file, read by the ``quorvane`` command's own reader.

    Parameters
    ----------
    path_or_buffer : path or file object
        A CSV file of prices, as the command reads it (docs/command.md):
        comma, semicolon, tab or ``|`` separated, gzip or zstd compressed or
        not, UTF-8 or UTF-16 with a byte-order mark.
    column : str or int, optional
        The price column: its name (``"adj close"`` finds ``Adj_Close``), or
        its number from 1. By default ``close``, a column whose name holds
        it, else the one numeric column; without a header, its number.
    by : str, optional
        The column naming the symbol: each symbol is its own series.
    delimiter : str, optional
        The field delimiter, instead of the one found from the header line.
    decimal_comma : bool, optional
        The decimal mark: a comma (True) or a point (False). By default the
        file's own prices settle it; a price read two ways is refused.
    thousands : {",", ".", "'", "space", "nnbsp"}, optional
        The grouping mark of grouped numbers, in groups of three digits.
    header : bool, default True
        False for a file without a header: `column` is the price's number.
    date_format : str, optional
        The dates' form (``"%d/%m/%Y"``, ``"epoch-ms"``, ``"excel"``).
    newest_first : bool, default False
        The rows run newest first: their dates must fall all the way.
    sort : bool, default False
        Read rows in any order and put them in time order.
    strict : bool, default False
        Refuse missing and infinite prices.
    skip_rows : int, default 0
        Lines to skip before the header (a title, notes).

    Returns
    -------
    Series or DataFrame
        A float64 Series (each price the nearest double to its text) named
        after the price column, on a DatetimeIndex (UTC, named after the
        date column) in time order; on a RangeIndex where the file has no
        dates. Missing prices are NaN. With `by`, a DataFrame of the symbol
        and the price columns, in time order (a date-time's rows in their
        order in the file).

    Raises
    ------
    PriceFileError (a ValueError)
        Wherever the command refuses the file, with its message.
    """
    options = _options(column, by, delimiter, decimal_comma, thousands, header, date_format, newest_first, sort,
                       strict, skip_rows)
    library = _library_loaded()
    table, name = _read(path_or_buffer, options)
    if not table:
        raise MemoryError(f"{name}: no memory for the reader's table")
    try:
        failure = library.QuorvanePricesError(table)
        if failure:
            e = failure.contents
            raise PriceFileError(_decoded(e.message) or "", name, e.line or None, e.column or None,
                                 _decoded(e.column_name), _decoded(e.kind) or "input", _decoded(e.flag),
                                 e.before_line or None)
        rows = library.QuorvanePricesRows(table)
        if rows == 0:
            raise PriceFileError(f"{name}: a header and no rows of prices", name, kind="empty")
        values = _array(library.QuorvanePricesValues(table), np.float64, rows)
        times = _array(library.QuorvanePricesTimes(table), np.int64, rows)
        groups = _array(library.QuorvanePricesGroups(table), np.uint32, rows)
        price_name = _decoded(library.QuorvanePricesPriceName(table)) or "price"
        date_name = _decoded(library.QuorvanePricesDateName(table))
        symbols = [_decoded(library.QuorvanePricesGroupName(table, g))
                   for g in range(library.QuorvanePricesGroupCount(table))]
        labels = [_decoded(library.QuorvanePricesLabelName(table, k))
                  for k in range(library.QuorvanePricesLabelCount(table))]
    finally:
        library.QuorvanePricesFree(table)
    # In time order: without dates the file's (reversed, newest first); with
    # them a stable sort, unless they rise already, as most files' do.
    order: Optional[np.ndarray] = None
    if date_name is None:
        order = np.arange(rows)[::-1] if newest_first else None
        index: pd.Index = pd.RangeIndex(rows)
    else:
        if rows > 1 and bool(np.any(times[1:] < times[:-1])):
            order = np.argsort(times, kind="stable")
            times = times[order]
        index = pd.DatetimeIndex(times.view("datetime64[ns]"), name=date_name)
    if order is not None:
        values, groups = values[order], groups[order] if groups.size else groups
    prices = pd.Series(values, index=index, name=price_name)
    if by is None:
        return prices
    by_name = next((label for label in labels if _rules.fold(label) == _rules.fold(by)), by)
    per_row = np.array(symbols, dtype=object)[groups]
    return pd.DataFrame({by_name: per_row, price_name: prices.to_numpy()}, index=index)
