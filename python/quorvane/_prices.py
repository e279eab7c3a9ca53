"""``read_prices``: a price file read by the quorvane command's rules, or
refused with the file, the line and the column at fault.

The rules (the words of a missing price, the delimiters, how column names are
compared, the symbol and time column names, the grouping marks, the date
forms, the files that are not text) are the command's own table, loaded by
``_rules``. A file is read in four steps:

1. bytes to text: gzip and zstd are decompressed (known by their first
   bytes), UTF-16 with a byte-order mark decoded, anything else that is not
   UTF-8 text refused with what it looks like;
2. text to rows of fields, each with its line (Python's csv module: a quoted
   field counts as one);
3. the header to the columns: the price, the symbols, the date and a time
   column beside it;
4. the rows to prices and times, checked for their count of fields, their
   numbers, their dates and their order, then put in time order.

Nothing is guessed: a number or a date that could be read two ways, and rows
out of order, are refused with a message naming the argument that settles
them.

>>> import io, quorvane
>>> text = "Date;Close\\n23.12.2026;1.234,5\\n22.12.2026;1.240,25\\n"
>>> prices = quorvane.read_prices(io.StringIO(text), thousands=".", newest_first=True)
>>> prices.tolist(), prices.name, str(prices.index[0].date())
([1240.25, 1234.5], 'Close', '2026-12-22')
>>> quorvane.read_prices(io.StringIO("Date;Close\\n2026-12-22;1.240\\n"))
Traceback (most recent call last):
...
quorvane._prices.PriceFileError: <buffer>:2: column 2 ("Close"): "1.240" could be read two ways (a decimal mark or a grouping one): name the grouping mark with thousands=C
"""
from __future__ import annotations

import bisect
import csv
import datetime
import gzip
import io
import os
import re
from dataclasses import dataclass
from pathlib import Path
from typing import IO, Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import _rules

__all__ = ["read_prices", "PriceFileError"]

# How a message names the argument that settles it: for read_prices, and for
# the command's flags (the chart's).
_ADVICE = {
    "--thousands": ("thousands=C", "--thousands C"),
    "--sort": ("sort=True", "--sort"),
    "--newest-first": ("newest_first=True", "--newest-first"),
    "--date-format": ("date_format=FMT", "--date-format FMT"),
    "--no-header": ("header=False, column=N", "--no-header --column N"),
    "--by": ("by=COLUMN", "--by COLUMN"),
    "--column": ("column=", "--column"),
    "--strict": ("strict=True", "--strict"),
}


class PriceFileError(ValueError):
    """A price file refused: where (file, line, column), why, and the
    argument that settles it (``flag``, as the command names it).

    ``str()`` names read_prices' arguments; ``command_message()`` the
    command's flags."""

    def __init__(self, file: str, line: Optional[int], column: Optional[int], column_name: Optional[str],
                 text: str, kind: str, flag: Optional[str] = None, before_line: Optional[int] = None,
                 advice: str = "") -> None:
        self.file, self.line, self.column, self.column_name = file, line, column, column_name
        self.text, self.kind, self.flag, self.before_line, self.advice = text, kind, flag, before_line, advice
        self.late = False  # found only at the end of the file
        super().__init__(self._message(0))

    def _message(self, style: int) -> str:
        where = self.file if self.line is None else f"{self.file}:{self.line}"
        if self.column is not None:
            where += f": column {self.column}" + (f' ("{self.column_name}")' if self.column_name is not None else "")
        text = self.text
        if self.before_line is not None:
            text += f" (after line {self.before_line})"
        if style == 0:  # the command's flags in the text itself, as read_prices' arguments
            text = text.replace("--strict", "strict=True").replace("--thousands ", "thousands=")
            text = text.replace("--newest-first", "newest_first=True")
        if self.flag is not None:
            settle = self.advice or "pass {}"
            text += ": " + settle.format(_ADVICE[self.flag][style])
        return f"{where}: {text}"

    def command_message(self) -> str:
        """The message with the command's flags, as the chart prints it."""
        return self._message(1)


# ---- step 1: bytes to text -------------------------------------------------

def _source(path_or_buffer: Any) -> Tuple[str, bytes]:
    """The name to give in messages, and the file's bytes."""
    if isinstance(path_or_buffer, (str, os.PathLike)):
        name = os.fspath(path_or_buffer)
        try:
            return name, Path(name).read_bytes()
        except OSError as error:
            raise PriceFileError(name, None, None, None, f"cannot be read: {error.strerror or error}",
                                 "unreadable") from None
    if hasattr(path_or_buffer, "read"):
        name = str(getattr(path_or_buffer, "name", "<buffer>"))
        data = path_or_buffer.read()
        return name, data.encode("utf-8") if isinstance(data, str) else bytes(data)
    raise TypeError(f"read_prices takes a path or a file object, not {type(path_or_buffer).__name__}")


def _decompressed(name: str, data: bytes) -> bytes:
    for magic, kind in _rules.COMPRESSED:
        if data.startswith(magic):
            try:
                if kind == "gzip":
                    return gzip.decompress(data)
                import zstandard  # Debian's python3-zstandard

                return zstandard.ZstdDecompressor().decompressobj().decompress(data)
            except ImportError:
                raise PriceFileError(name, None, None, None, "a zstd file, and the zstandard module (Debian's "
                                     "python3-zstandard) is not installed", "not-text") from None
            except Exception as error:  # a damaged archive: say so, whatever the decompressor's class
                raise PriceFileError(name, None, None, None, f"a {kind} file that cannot be decompressed: "
                                     f"{error}", "not-text") from None
    return data


def _text(name: str, data: bytes) -> str:
    data = _decompressed(name, data)
    for magic, message in _rules.REFUSED:
        if data.startswith(magic):
            raise PriceFileError(name, None, None, None, message, "not-text")
    encoding = "utf-8"
    for magic, marked in _rules.ENCODINGS:
        if data.startswith(magic):
            data, encoding = data[len(magic):], marked
            break
    if encoding == "utf-8" and b"\0" in data[:4096]:
        head = data[:4096]
        odd, even = head[1::2].count(0), head[0::2].count(0)
        if max(odd, even) * 4 >= len(head) and min(odd, even) * 8 <= max(odd, even):  # every other byte NUL
            raise PriceFileError(name, None, None, None, "UTF-16 text without a byte-order mark: save it as UTF-8 "
                                 "(or as UTF-16 with its byte-order mark)", "not-text")
        raise PriceFileError(name, None, None, None, _rules.BINARY_MESSAGE, "not-text")
    try:
        return data.decode(encoding)
    except UnicodeDecodeError as error:
        line = data[:error.start].count(b"\n") + 1 if encoding == "utf-8" else None
        raise PriceFileError(name, line, None, None, f"not {encoding.upper()} text: {_rules.BINARY_MESSAGE}",
                             "not-text") from None


# ---- step 2: text to rows --------------------------------------------------

def _delimiter(name: str, text: str, delimiter: Optional[str]) -> str:
    if delimiter is not None:
        if len(delimiter) != 1 or delimiter in "\"\r\n":
            raise ValueError(f"delimiter must be one character (not a quote or a line end), not {delimiter!r}")
        return delimiter
    first = next((line for line in text.splitlines() if line.strip(_rules.BLANKS)), "")
    return next((d for d in _rules.DELIMITERS if d in first), _rules.DELIMITERS[0])


class _Rows:
    """The non-blank rows of a file's fields, as lists of fields (blanks
    around each trimmed) or by column, and how many fields each row has."""

    def __init__(self, rows: Optional[List[List[str]]] = None, frame: Optional[pd.DataFrame] = None,
                 widths: Optional[np.ndarray] = None, start: int = 0, trimmed: bool = False) -> None:
        self._rows, self._frame, self._start, self._trimmed = rows, frame, start, trimmed
        if widths is None:
            widths = np.array([len(row) for row in rows or []], dtype=np.int64)
        self._widths = widths

    def __len__(self) -> int:
        return self._widths.size - self._start

    def without_first(self) -> "_Rows":
        return _Rows(self._rows, self._frame, self._widths, self._start + 1, self._trimmed)

    def head(self, count: int) -> "_Rows":
        """The first `count` rows."""
        if count >= len(self):
            return self
        if self._rows is not None:
            return _Rows(self._rows[:self._start + count], None, self._widths[:self._start + count], self._start)
        assert self._frame is not None
        return _Rows(None, self._frame.iloc[:self._start + count], self._widths[:self._start + count], self._start,
                     self._trimmed)

    def widths(self) -> np.ndarray:
        return self._widths[self._start:]

    def row(self, j: int) -> List[str]:
        j += self._start
        if self._rows is not None:
            return [field.strip(_rules.BLANKS) for field in self._rows[j]]
        assert self._frame is not None
        return [str(field).strip(_rules.BLANKS) for field in self._frame.iloc[j, :int(self._widths[j])]]

    def field(self, j: int, k: int) -> str:
        row = self.row(j)
        return row[k] if k < len(row) else ""

    def column(self, k: int) -> List[str]:
        """Column `k` of every row (which the caller has checked reach it)."""
        if self._rows is not None:
            return [row[k].strip(_rules.BLANKS) for row in self._rows[self._start:]]
        assert self._frame is not None
        fields = self._frame.iloc[self._start:, k].tolist()
        return fields if self._trimmed else [field.strip(_rules.BLANKS) for field in fields]


def _split_by_pandas(text: str, delimiter: str) -> Optional[Tuple[_Rows, List[int]]]:
    """A file without quotes, split by pandas' C tokenizer, with the line of
    each row and its count of fields found by numpy from the bytes; None
    where pandas would see the rows otherwise (its blank lines are not ours)."""
    data = np.frombuffer(text.encode("utf-8"), dtype=np.uint8)
    ends = np.flatnonzero(data == 10)
    starts = np.concatenate([[0], ends + 1])
    stops = np.concatenate([ends, [data.size]])
    # a blank line is empty or starts with a blank: only those few are looked at byte by byte
    maybe = np.flatnonzero((stops == starts) | np.isin(data[np.minimum(starts, data.size - 1)], (9, 13, 32)))
    blank = [int(i) for i in maybe if not data[starts[i]:stops[i]].tobytes().strip(b" \t\r")]
    kept = np.delete(np.arange(starts.size), blank)
    if not kept.size:
        return None
    separators = np.flatnonzero(data == ord(delimiter))
    widths = (np.searchsorted(separators, stops[kept]) - np.searchsorted(separators, starts[kept]) + 1)
    # whether any field has a blank at its edge, to be trimmed
    blanks = np.flatnonzero((data == 32) | (data == 9))
    edges = np.isin(data[np.maximum(blanks - 1, 0)], (10, ord(delimiter))) | (blanks == 0)
    edges |= np.isin(data[np.minimum(blanks + 1, data.size - 1)], (10, 13, ord(delimiter))) | (blanks == data.size - 1)
    try:
        frame = pd.read_csv(io.StringIO(text), sep=delimiter, header=None, names=range(int(widths.max())),
                            dtype=str, na_filter=False, skip_blank_lines=True, quoting=csv.QUOTE_NONE,
                            engine="c")
    except (pd.errors.ParserError, ValueError):
        return None
    if len(frame) != kept.size:
        return None
    return _Rows(frame=frame, widths=widths.astype(np.int64), trimmed=not edges.any()), (kept + 1).tolist()


def _rows(name: str, text: str, delimiter: str) -> Tuple[_Rows, List[int]]:
    """The non-blank rows of fields and the line each starts on."""
    if '"' not in text:
        split = _split_by_pandas(text, delimiter) if len(text) > 1 << 16 else None
        if split is not None:
            return split
        # no quotes: each line is one row, split by str.split
        raw = text.split("\n")
        kept = [i for i, line in enumerate(raw) if line and not line.isspace()]
        if "\r" in text:
            rows = [raw[i].rstrip("\r").split(delimiter) for i in kept]
        else:
            rows = [raw[i].split(delimiter) for i in kept]
        return _Rows(rows), [i + 1 for i in kept]
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, quotechar='"', strict=True)
    quoted, lines = [], []
    previous = 0
    try:
        for row in reader:
            if row and any(field.strip(_rules.BLANKS) for field in row):
                quoted.append(row)
                lines.append(previous + 1)
            previous = reader.line_num
    except csv.Error as error:
        raise PriceFileError(name, previous + 1, None, None, f"malformed CSV: {error}", "csv") from None
    return _Rows(quoted), lines


# ---- numbers ---------------------------------------------------------------

_PLAIN = re.compile(r"[+-]?\d+(?:[eE][+-]?\d+)?")
_ONE_MARK = re.compile(r"([+-]?\d*)([.,])(\d+)(?:[eE][+-]?\d+)?")
_GROUP_SHAPE = re.compile(r"[+-]?\d{1,3}[.,]\d{3}")  # 1.240, 1,240: a decimal or a group of thousands
_INFINITY = re.compile(r"([+-]?)(?:inf|infinity)", re.IGNORECASE)


def _thousands_character(thousands: Optional[str]) -> Optional[str]:
    if thousands is None:
        return None
    if thousands in _rules.THOUSANDS:
        return _rules.THOUSANDS[thousands]
    if thousands in _rules.THOUSANDS.values():
        return thousands
    raise ValueError(f"thousands must be one of {', '.join(map(repr, _rules.THOUSANDS))}, not {thousands!r}")


@dataclass
class _Numbers:
    """How the price fields of one file are read."""
    delimiter: str
    thousands: Optional[str]
    decimal: Optional[str]  # the decimal mark, where it is settled: "." or ","

    def grouped(self, field: str) -> Optional[re.Pattern]:
        """The pattern of a grouped number under --thousands."""
        assert self.thousands is not None
        marks = {",": ".", ".": ","}.get(self.thousands, self.decimal or ".,")
        return re.compile(r"[+-]?(?:\d{1,3}(?:%s\d{3})+|\d+)(?:[%s]\d+)?" % (re.escape(self.thousands),
                                                                          re.escape(marks)))


class _NumberError(Exception):
    def __init__(self, text: str, kind: str, flag: Optional[str] = None, advice: str = "") -> None:
        super().__init__(text)
        self.text, self.kind, self.flag, self.advice = text, kind, flag, advice


def _number(field: str, numbers: _Numbers, strict: bool) -> Tuple[float, str]:
    """A price field's value and how it was read: "number", "point" or
    "comma" (a decimal of that mark, which settles the file's), or "point?"
    or "comma?" (1.240, 1,240: a decimal mark or a grouping one, which the
    rest of the file must settle). Raises _NumberError where the rules refuse it."""
    if _rules.is_missing_word(field):
        if strict:
            raise _NumberError("the price is empty (--strict)" if not field else
                               f'"{field}" is a missing price (--strict)', "strict")
        return float("nan"), "number"
    infinity = _INFINITY.fullmatch(field)
    if infinity:
        if strict:
            raise _NumberError(f'"{field}" is not a finite price (--strict)', "strict")
        return float(infinity.group(1) + "inf"), "number"
    if _PLAIN.fullmatch(field):
        return float(field), "number"
    two_ways = _NumberError(f'"{field}" could be read two ways (a decimal mark or a grouping one)',
                            "ambiguous-number", "--thousands", "name the grouping mark with {}")
    if numbers.thousands is not None:
        if numbers.grouped(field).fullmatch(field):  # type: ignore[union-attr]
            text = field.replace(numbers.thousands, "").replace(",", ".")
            return float(text), "number"
        raise _NumberError(f'"{field}" is not a number grouped by --thousands {numbers.thousands}', "not-a-number")
    one = _ONE_MARK.fullmatch(field)
    if one:
        mark = one.group(2)
        if numbers.delimiter == ",":  # the point is the decimal mark
            if mark == ".":
                return float(field), "point"
            if re.fullmatch(r"[+-]?\d{1,3}(?:,\d{3})+(?:\.\d+)?", field):
                raise two_ways
            raise _NumberError(f'"{field}" is not a number (a comma-separated file has decimal points)',
                               "not-a-number")
        value = float(field.replace(",", "."))
        name = "point" if mark == "." else "comma"
        if not _GROUP_SHAPE.fullmatch(field):
            return value, name
        if numbers.decimal is None:
            return value, name + "?"
        if numbers.decimal == mark:
            return value, name
        raise two_ways  # the decimal mark is the other one: this one groups thousands
    if re.fullmatch(r"[+-]?\d{1,3}(?:([.,])\d{3})(?:\1\d{3})*(?:[.,]\d+)?", field):
        raise two_ways  # 1.234,56 or 1,234.56 or 1.234.567: grouped
    raise _NumberError(f'"{field}" is not a number', "not-a-number")


def _plain_numbers(fields: List[str], numbers: _Numbers) -> Tuple[np.ndarray, List[int], np.ndarray, np.ndarray]:
    """The prices that read one way only, by numpy alone: digits with a sign
    and one decimal mark at most (a point in a comma-separated file), not a
    possible group of thousands. Each is parsed as float() parses it, to the
    nearest double. The others' indices are given back, to be read (or
    refused) one by one by the rules, and which of the plain ones have a
    decimal point or a decimal comma, which settles the file's mark."""
    count = len(fields)
    values = np.full(count, np.nan)
    none = np.zeros(count, dtype=bool)
    everything = list(range(count))
    if numbers.thousands is not None or not count:
        return values, everything, none, none
    try:
        text = np.array(fields, dtype="S")
    except UnicodeEncodeError:
        return values, everything, none, none
    width = text.dtype.itemsize
    if width == 0:
        return values, everything, none, none
    data = text.view(np.uint8).reshape(count, width).copy()
    digit = (data >= 48) & (data <= 57)
    sign = (data == 43) | (data == 45)
    point, comma = data == 46, data == 44
    length = (data != 0).sum(axis=1)
    marks = point.sum(axis=1) + comma.sum(axis=1)
    plain = ((digit | point | comma | (data == 0)) | (sign & (np.arange(width) == 0))).all(axis=1)
    plain &= (length > 0) & (marks <= 1) & (digit.sum(axis=1) > 0)
    at = np.argmax(point | comma, axis=1)
    signed = sign[:, 0].astype(np.int64)
    grouping = (marks == 1) & (length - at - 1 == 3) & (at - signed >= 1) & (at - signed <= 3)
    with_point, with_comma = point.any(axis=1), comma.any(axis=1)
    if numbers.delimiter == ",":
        plain &= ~with_comma
    else:
        plain &= ~grouping
        if numbers.decimal is not None:  # the mark asked for; the other one is left to the rules
            plain &= ~(with_comma if numbers.decimal == "." else with_point)
        data[comma] = 46
    chosen = np.flatnonzero(plain)
    values[chosen] = data[chosen].view(f"S{width}").ravel().astype(np.float64)
    return values, np.flatnonzero(~plain).tolist(), plain & with_point, plain & with_comma


def _is_number(field: str, delimiter: str = ";") -> bool:
    """Whether a field reads as a number (a comma is no decimal mark in a comma-separated file)."""
    one = _ONE_MARK.fullmatch(field)
    if one and one.group(2) == "," and delimiter == ",":
        one = None
    return bool(_PLAIN.fullmatch(field) or one or _INFINITY.fullmatch(field)
                or re.fullmatch(r"[+-]?\d{1,3}(?:[.,' \u202f]\d{3})+(?:[.,]\d+)?", field))


# ---- dates -----------------------------------------------------------------

_TIME_SUFFIXES = ("T%H:%M:%S", "T%H:%M", " %H:%M:%S", " %H:%M")
_MONTHS = {name[:3]: number for number, name in enumerate(_rules.MONTHS, start=1)}
_FULL_MONTHS = {name: number for number, name in enumerate(_rules.MONTHS, start=1)}


def _form_pattern(form: str) -> re.Pattern:
    parts, i = [], 0
    while i < len(form):
        if form[i] == "%" and i + 1 < len(form):
            code = form[i + 1]
            glued = (i >= 2 and form[i - 2] == "%") or (i + 2 < len(form) and form[i + 2] == "%")
            parts.append({"Y": r"(?P<Y>\d{4})", "m": r"(?P<m>\d{2})" if glued else r"(?P<m>\d{1,2})",
                          "d": r"(?P<d>\d{2})" if glued else r"(?P<d>\d{1,2})", "b": r"(?P<b>[A-Za-z]{3,9})",
                          "H": r"(?P<H>\d{1,2})", "M": r"(?P<M>\d{2})", "S": r"(?P<S>\d{2})"}[code])
            i += 2
        else:
            parts.append(re.escape(form[i]))
            i += 1
    return re.compile("".join(parts))


@dataclass
class _Family:
    """The forms of one date part: a date alone and with each of its times."""
    date: str
    patterns: List[re.Pattern]
    ambiguous: Optional[str]
    timed: bool


def _families() -> List[_Family]:
    families: Dict[str, _Family] = {}
    for form, ambiguous in _rules.DATE_FORMS:
        if set(re.findall(r"%(.)", form)) - set("YmdbHMS"):
            continue  # a form this reader has no pattern for
        date = next((form[:-len(suffix)] for suffix in _TIME_SUFFIXES if form.endswith(suffix)), form)
        family = families.setdefault(date, _Family(date, [], ambiguous, False))
        family.patterns.append(_form_pattern(form))
        family.timed = family.timed or date != form
    return list(families.values())


_FAMILIES = _families()
_TIME_PATTERNS = [_form_pattern(form) for form in _rules.TIME_FORMS]


def _month(text: str) -> Optional[int]:
    lower = text.lower()
    return _FULL_MONTHS.get(lower) or (_MONTHS.get(lower) if len(lower) == 3 else None)


def _instant(match: re.Match) -> Optional[datetime.datetime]:
    parts = match.groupdict()
    month = _month(parts["b"]) if parts.get("b") else int(parts["m"])
    if month is None:
        return None
    try:
        return datetime.datetime(int(parts["Y"]), month, int(parts["d"]), int(parts.get("H") or 0),
                                 int(parts.get("M") or 0), int(parts.get("S") or 0))
    except ValueError:  # 2026-12-32, 30 February, 25:00
        return None


def _in_family(field: str, family: _Family) -> Optional[datetime.datetime]:
    for pattern in family.patterns:
        match = pattern.fullmatch(field)
        if match:
            return _instant(match)
    return None


def _is_date(field: str) -> bool:
    return any(_in_family(field, family) is not None for family in _FAMILIES)


def _time_of_day(field: str) -> Optional[datetime.timedelta]:
    for pattern in _TIME_PATTERNS:
        match = pattern.fullmatch(field)
        if match:
            parts = match.groupdict()
            hours, minutes, seconds = int(parts["H"]), int(parts["M"]), int(parts.get("S") or 0)
            if hours < 24 and minutes < 60 and seconds < 60:
                return datetime.timedelta(hours=hours, minutes=minutes, seconds=seconds)
    return None


# ---- steps 3 and 4 ---------------------------------------------------------

@dataclass
class _Table:
    name: str
    header: Optional[List[str]]
    rows: _Rows
    lines: List[int]
    header_line: int
    delimiter: str = ","

    def column_label(self, index: Optional[int]) -> Optional[str]:
        if index is None:
            return None
        return self.header[index] if self.header is not None and index < len(self.header) else None

    def fail(self, row: Optional[int], column: Optional[int], text: str, kind: str, flag: Optional[str] = None,
             advice: str = "", before: Optional[int] = None) -> PriceFileError:
        """The error at data row `row` (-1: the header) and `column` (0-based)."""
        line = None if row is None else (self.header_line if row < 0 else self.lines[row])
        return PriceFileError(self.name, line, None if column is None else column + 1, self.column_label(column),
                              text, kind, flag, None if before is None else self.lines[before], advice)


def _names_list(header: List[str]) -> str:
    return ", ".join(f'"{name}"' for name in header)


def _choose_price(table: _Table, column: Any, excluded: Sequence[int]) -> int:
    header = table.header
    if header is None:
        if column is None:
            if len(table.rows.row(0)) == 1:
                return 0
            raise PriceFileError(table.name, table.lines[0], None, None, "a file without a header needs its price "
                                 "column by its number", "no-column", "--column", advice="name it with {}N")
        if isinstance(column, bool) or not isinstance(column, int) or column < 1:
            raise ValueError(f"without a header, column must be the price column's number from 1, not {column!r}")
        return column - 1
    if isinstance(column, int) and not isinstance(column, bool):
        if not 1 <= column <= len(header):
            raise table.fail(-1, None, f"no column {column} (the header has {len(header)})", "no-column")
        return column - 1
    wanted = _rules.PRICE_NAME if column is None else str(column)
    exact = [i for i, name in enumerate(header) if name == wanted] if column is not None else []
    matches = exact or [i for i, name in enumerate(header) if _rules.fold(name) == _rules.fold(wanted)]
    if len(matches) > 1:
        listed = " and ".join(f'{i + 1} ("{header[i]}")' for i in matches)
        raise table.fail(-1, None, f"columns {listed} both name the price", "price-columns", "--column",
                         "name one with {} (exactly as the header writes it)")
    if matches:
        return matches[0]
    if column is not None:
        raise table.fail(-1, None, f'no column named "{column}" (the columns are: {_names_list(header)})',
                         "no-column")
    first = table.rows.row(0) if len(table.rows) else []
    numeric = [i for i, field in enumerate(first[:len(header)]) if i not in excluded
               and _is_number(field, table.delimiter)]
    if len(numeric) == 1:
        return numeric[0]
    raise table.fail(-1, None, f'no column named "close", and {len(numeric)} numeric columns to choose from '
                     f"(the columns are: {_names_list(header)})", "no-column", "--column", "name the price with {}")


def _column_named(table: _Table, wanted: Any, role: str) -> int:
    assert table.header is not None
    header = table.header
    exact = [i for i, name in enumerate(header) if name == wanted]
    matches = exact or [i for i, name in enumerate(header) if _rules.fold(name) == _rules.fold(str(wanted))]
    if not matches:
        raise table.fail(-1, None, f'{role}: no column named "{wanted}" (the columns are: {_names_list(header)})',
                         "no-column")
    return matches[0]


def _date_columns(table: _Table, excluded: Sequence[int], date_format: Optional[str]) -> Tuple[Optional[int],
                                                                                             Optional[int]]:
    """The date column (the first other column whose first value is a
    date), and a time column beside it, or None."""
    if not len(table.rows):
        return None, None
    first = table.rows.row(0)
    width = len(table.header) if table.header is not None else len(first)
    date = None
    for i in range(min(width, len(first))):
        if i in excluded:
            continue
        if date_format is not None:
            try:
                datetime.datetime.strptime(first[i], date_format)
            except ValueError:
                continue
            date = i
            break
        if _is_date(first[i]):
            date = i
            break
    if date is None or date + 1 >= min(width, len(first)) or date + 1 in excluded:
        return date, None
    beside = date + 1
    named = table.header is not None and _rules.fold(table.header[beside]) in _rules.TIME_NAMES
    if named or (table.header is None and _time_of_day(first[beside]) is not None):
        return date, beside
    return date, None


def _iso_by_template(values: List[str], match: re.Match) -> Optional[np.ndarray]:
    """The values as datetime64[s] by numpy alone, where every one has the
    first's width, its separators where the first has them, and digits in
    its fields of two (four for the year): the date and time fields are moved
    into ISO order byte by byte and parsed by numpy, which refuses an
    impossible date. None where they are not all of that shape."""
    spans = {key: match.span(key) for key, value in match.groupdict().items() if value is not None}
    widths = {"Y": 4, "m": 2, "d": 2, "H": 2, "M": 2, "S": 2}
    if "b" in spans or any(end - start != widths[key] for key, (start, end) in spans.items()):
        return None
    try:
        text = np.array(values, dtype="S")
    except UnicodeEncodeError:
        return None
    first = values[0].encode("ascii")
    if text.dtype.itemsize != len(first) or not len(first):
        return None
    data = text.view(np.uint8).reshape(len(values), len(first))
    fields = np.zeros(len(first), dtype=bool)
    for start, end in spans.values():
        fields[start:end] = True
    template = np.frombuffer(first, dtype=np.uint8)
    if not (data[:, ~fields] == template[~fields]).all():
        return None
    digits = data[:, fields]
    if not ((digits >= 48) & (digits <= 57)).all():
        return None
    iso = np.empty((len(values), 19), dtype=np.uint8)
    iso[:] = np.frombuffer(b"0000-00-00T00:00:00", dtype=np.uint8)
    for key, at in (("Y", 0), ("m", 5), ("d", 8), ("H", 11), ("M", 14), ("S", 17)):
        if key in spans:
            start, end = spans[key]
            iso[:, at:at + end - start] = data[:, start:end]
    number = iso.astype(np.int64) - 48
    year = number[:, 0:4].dot([1000, 100, 10, 1])
    month, day = number[:, 5:7].dot([10, 1]), number[:, 8:10].dot([10, 1])
    leap = (year % 4 == 0) & ((year % 100 != 0) | (year % 400 == 0))
    longest = np.array([0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])[np.clip(month, 0, 12)] + (leap & (month == 2))
    possible = (month >= 1) & (month <= 12) & (day >= 1) & (day <= longest)
    possible &= (number[:, 11:13].dot([10, 1]) < 24) & (number[:, 14:16].dot([10, 1]) < 60)
    possible &= number[:, 17:19].dot([10, 1]) < 60
    if not possible.all():
        return None  # an impossible date (2026-12-32, 30 February) is found and named one by one
    # checked first: numpy's own refusal of an impossible date is not safe to rely on
    return iso.view("S19").ravel().astype("datetime64[s]")


def _parse_dates(table: _Table, column: int, date_format: Optional[str],
                 late: List[PriceFileError]) -> np.ndarray:
    """The date column as datetime64[s]; a refusal that only the end of the
    file decides is put in `late`."""
    values = table.rows.column(column)
    if date_format is not None:
        parsed = []
        for j, field in enumerate(values):
            try:
                parsed.append(datetime.datetime.strptime(field, date_format))
            except ValueError:
                raise table.fail(j, column, f'"{field}" is not a date of the form {date_format}', "not-a-date") \
                    from None
        return np.array(parsed, dtype="datetime64[s]")
    first = values[0]
    candidates = [family for family in _FAMILIES if _in_family(first, family) is not None]
    if len(candidates) > 1:
        # forms that read the same text two ways (01/02/2026): the first value
        # whose first or second field is above 12 decides; a value that reads
        # the same date both ways (01/01/2026) needs no deciding
        fields = [re.match(r"(\d{1,2})\D(\d{1,2})\D", value) for value in values]
        settling = next((f for f in fields if f is not None and max(int(f.group(1)), int(f.group(2))) > 12), None)
        if settling is not None:
            wanted = "%d/" if int(settling.group(1)) > 12 else "%m/"
            candidates = [family for family in candidates if family.date.startswith(wanted)] or candidates[:1]
        else:
            two = next((j for j, f in enumerate(fields) if f is not None and f.group(1) != f.group(2)), None)
            if two is not None:
                # known only at the end of the file: read month first meanwhile, for the other checks
                unsettled = table.fail(two, column, f'"{values[two]}" could be read two ways (month first or day '
                                       "first)", "ambiguous-date", "--date-format", "name the form with {}")
                unsettled.late = True
                late.append(unsettled)
    family = candidates[0]
    match = next(m for m in (pattern.fullmatch(first) for pattern in family.patterns) if m is not None)
    fast = _iso_by_template(values, match)
    if fast is not None:
        return fast
    parsed = []
    known: Dict[str, datetime.datetime] = {}
    for j, field in enumerate(values):
        instant = known.get(field)
        if instant is None:
            instant = _in_family(field, family)
            if instant is None:
                raise table.fail(j, column, f'"{field}" is not a date of the form {family.date} (the column\'s '
                                 "first)", "not-a-date", "--date-format", "name the form with {}")
            known[field] = instant
        parsed.append(instant)
    return np.array(parsed, dtype="datetime64[s]")


def _check_order(table: _Table, stamps: np.ndarray, rows: np.ndarray, column: int, newest_first: bool,
                 sort: bool) -> Optional[PriceFileError]:
    """Raises where the rows `rows` (one series, in file order) are not in
    the order asked for; `stamps` are their times."""
    if rows.size < 2:
        return None
    if sort:
        order = np.argsort(stamps, kind="stable")
        same = np.flatnonzero(np.diff(stamps[order]) == 0)
        if same.size:
            earlier, later = sorted((int(rows[order[same[0]]]), int(rows[order[same[0] + 1]])))
            field = table.rows.field(later, column)
            raise table.fail(later, column, f'"{field}" repeats the date-time of an earlier row', "repeated-date",
                             before=earlier)
        return None
    steps = np.diff(stamps)
    repeated = np.flatnonzero(steps == 0)
    falling = steps[0] < 0  # the series' way is its first step's, whatever was said
    against = np.flatnonzero(steps > 0 if falling else steps < 0)
    bad = min(int(repeated[0]) if repeated.size else rows.size, int(against[0]) if against.size else rows.size)
    if bad == rows.size:  # one way all through; which way is right is known only at the end
        if falling and not newest_first:
            return table.fail(int(rows[1]), column, "the dates run backwards, newest first", "newest-first",
                              "--newest-first", "pass {} to read them oldest first")
        if newest_first and not falling:
            return table.fail(int(rows[1]), column, "--newest-first, but the dates run forwards", "oldest-first")
        return None
    row, before = int(rows[bad + 1]), int(rows[bad])
    field = table.rows.field(row, column)
    if repeated.size and bad == repeated[0]:
        raise table.fail(row, column, f'"{field}" repeats the date-time of the row before', "repeated-date",
                         before=before)
    raise table.fail(row, column, f'"{field}" is out of order ({"newest" if falling else "oldest"} first)',
                     "out-of-order", "--sort", "pass {} to read the rows in time order", before=before)


def _prices_of(table: _Table, fields: List[str], price: int, numbers: _Numbers,
               strict: bool) -> Tuple[np.ndarray, Optional[PriceFileError]]:
    """The prices of the price column, read row by row as the command reads
    them: a price that could be read two ways (1.240) is refused at once
    where an earlier price settled the other decimal mark, else kept and
    refused at the end unless the whole column settled its own."""
    values, slow, points, commas = _plain_numbers(fields, numbers)
    points_before, commas_before = np.cumsum(points), np.cumsum(commas)
    seen = {"point": False, "comma": False}
    pending: Dict[str, Optional[int]] = {"point?": None, "comma?": None}

    def refusal(j: int) -> PriceFileError:
        return table.fail(j, price, f'"{fields[j]}" could be read two ways (a decimal mark or a grouping one)',
                          "ambiguous-number", "--thousands", "name the grouping mark with {}")

    for j in slow:
        try:
            value, kind = _number(fields[j], numbers, strict)
        except _NumberError as error:
            raise table.fail(j, price, error.text, error.kind, error.flag, advice=error.advice) from None
        values[j] = value
        if kind in seen:
            seen[kind] = True
        elif kind in pending:
            other = "comma" if kind == "point?" else "point"
            before = (points_before if other == "point" else commas_before)[j - 1] > 0 if j else False
            if before or seen[other]:
                raise refusal(j)  # the other mark is the decimal one: this one groups thousands
            if pending[kind] is None:
                pending[kind] = j
    saw_point, saw_comma = bool(points.any()) or seen["point"], bool(commas.any()) or seen["comma"]
    point_fails = pending["point?"] is not None and not (saw_point and not saw_comma)
    comma_fails = pending["comma?"] is not None and not (saw_comma and not saw_point)
    unsettled = None
    if point_fails and (not comma_fails or pending["point?"] <= pending["comma?"]):  # type: ignore[operator]
        unsettled = refusal(pending["point?"])  # type: ignore[arg-type]
    elif comma_fails:
        unsettled = refusal(pending["comma?"])  # type: ignore[arg-type]
    if unsettled is not None:
        unsettled.late = True  # known only at the end of the file: any refusal of a row comes first
    return values, unsettled


def read_prices(path_or_buffer: Union[str, "os.PathLike[str]", IO[Any]], column: Union[str, int, None] = None,
                by: Optional[str] = None, delimiter: Optional[str] = None, decimal_comma: Optional[bool] = None,
                thousands: Optional[str] = None, header: bool = True, date_format: Optional[str] = None,
                newest_first: bool = False, sort: bool = False, strict: bool = False) -> Any:
    """The prices of a price file, read by the rules of the ``quorvane`` command.

    Parameters
    ----------
    path_or_buffer : path or file object
        A CSV file of prices: comma, semicolon, tab or ``|`` separated (found
        from the first line), gzip or zstd compressed or not, UTF-8 (with or
        without a byte-order mark) or UTF-16 with one.
    column : str or int, optional
        The price column: its name (compared without regard to ASCII case,
        blanks, ``_`` and ``-``: ``"adj close"`` finds ``Adj_Close``), or its
        number from 1. By default the column named ``close``, else the one
        numeric column; without a header, its number.
    by : str, optional
        The column naming the symbol: each symbol is its own series, checked
        for order on its own. Every other column named like a symbol
        (``symbol``, ``ticker``, ``code``) must hold one symbol in each series
        (in the whole file, without `by`).
    delimiter : str, optional
        The field delimiter, instead of the one found from the first line.
    decimal_comma : bool, optional
        The decimal mark of a file that is not comma-separated: a comma
        (True) or a point (False). By default the file's own prices settle it;
        a price that could be read two ways (``1.240``) is refused.
    thousands : {",", ".", "'", "space", "nnbsp"}, optional
        The grouping mark of grouped numbers (``1,234.56``, ``1.234,56``,
        ``1'234.56``, ``1 234,56``), in groups of three digits. With ``,``
        the decimal mark is the point, with ``.`` the comma.
    header : bool, default True
        False for a file without a header: `column` is then the price
        column's number, and the Series is named ``price``.
    date_format : str, optional
        The dates' form as a strptime format (``"%d/%m/%Y"``), instead of the
        one found from the values.
    newest_first : bool, default False
        The rows run newest first: their dates must fall all the way.
    sort : bool, default False
        Read rows in any order and put them in time order.
    strict : bool, default False
        Refuse missing and infinite prices.

    Returns
    -------
    Series or DataFrame
        A float64 Series named after the price column, on a DatetimeIndex
        (named after the date column) in time order; on a RangeIndex where
        the file has no dates. Missing prices are NaN. With `by`, a DataFrame
        of the symbol and the price columns, in time order (rows of one
        date-time in their order in the file).

    Raises
    ------
    PriceFileError (a ValueError)
        Wherever the command refuses the file: the message names the file,
        the line and the column, and the argument that settles the case.
    """
    if sort and newest_first:
        raise ValueError("sort=True puts the rows in time order, oldest first: it cannot take newest_first=True")
    name, data = _source(path_or_buffer)
    text = _text(name, data)
    separator = _delimiter(name, text, delimiter)
    rows, lines = _rows(name, text, separator)
    if not len(rows):
        raise PriceFileError(name, None, None, None, "no rows of prices", "empty")
    names: Optional[List[str]] = None
    header_line = lines[0]
    if header:
        first = rows.row(0)
        if all(field and (_is_number(field) or _is_date(field) or _time_of_day(field) is not None) for field in first):
            if len(first) > 1 or not _is_number(first[0]):
                raise PriceFileError(name, lines[0], None, None, "the first row holds numbers and dates only: it is "
                                     "data, not a header", "no-header", "--no-header", advice="pass {}")
        else:
            names, rows, lines = first, rows.without_first(), lines[1:]
    table = _Table(name, names, rows, lines, header_line, separator)
    if not len(rows):
        raise PriceFileError(name, None, None, None, "a header and no rows of prices", "empty")
    width = len(names) if names is not None else len(rows.row(0))

    symbol_columns = [] if names is None else [i for i, label in enumerate(names)
                                               if _rules.fold(label) in _rules.SYMBOL_NAMES]
    by_column = None
    if by is not None:
        if names is None:
            raise ValueError("by= names a column of the header, and header=False")
        by_column = _column_named(table, by, "by")
    price = _choose_price(table, column, symbol_columns + ([by_column] if by_column is not None else []))
    if price == by_column:
        raise table.fail(-1, price, "by= names the price column", "no-column")
    excluded = [price] + symbol_columns + ([by_column] if by_column is not None else [])
    date, time = _date_columns(table, excluded, date_format)
    if date is None and date_format is not None:
        raise table.fail(0, None, f"no column holds a date of the form {date_format}", "not-a-date")
    needed = max([price] + [c for c in (date, time, by_column) if c is not None] + symbol_columns)

    thousand_mark = _thousands_character(thousands)
    numbers = _Numbers(separator, thousand_mark, None)
    if decimal_comma is not None:
        if separator == "," and decimal_comma:
            raise ValueError("decimal_comma=True, but the file is comma-separated: its decimal mark is the point")
        numbers.decimal = "," if decimal_comma else "."
    def read(count: int) -> Any:
        """The first `count` rows read: the checks that stop at a row first,
        in the order the command makes them on one row, then those that
        only the end of the file decides."""
        if not count:
            return None  # before the first row: nothing to refuse
        part = _Table(name, names, rows.head(count), lines[:count], header_line, separator)
        widths = part.rows.widths()
        wrong = np.flatnonzero((widths > width) | (widths <= needed))
        for j in wrong[:1].tolist():
            row = part.rows.row(j)
            if len(row) > width:
                split = row[price:price + 2]
                # a grouped number split by the comma: "1,000.25" read as "1" and "000.25"
                hint = separator == "," and len(split) == 2 and re.fullmatch(r"[+-]?\d{1,3}", split[0]) \
                    and re.fullmatch(r"\d{3}(?:\.\d+)?", split[1])
                raise part.fail(j, width, f"{len(row)} fields, but the {'header' if names else 'first row'} has "
                                f"{width}", "field-count", "--thousands" if hint else None,
                                advice="a grouped number must be quoted and read with {}")
            roles = [("price", price), ("date", date), ("time", time), ("symbol", by_column)]
            roles += [("symbol", c) for c in symbol_columns]
            role, at = next((r, c) for r, c in roles if c is not None and len(row) <= c)
            raise PriceFileError(name, lines[j], None, None, f"{len(row)} fields, but the {role} is column {at + 1}",
                                 "field-count")
        if date is None and sort:
            raise ValueError(f"{name}: sort=True orders by the dates, and the file has no date column")
        positions = np.arange(len(part.rows))
        groups: List[np.ndarray] = [positions]
        if by_column is not None:
            keys = pd.Series(part.rows.column(by_column))
            groups = list(keys.groupby(keys, sort=False).indices.values())
        late: List[PriceFileError] = []
        stamps: Optional[np.ndarray] = None
        date_column = -1 if date is None else date
        if date is not None:
            parsed = _parse_dates(part, date, date_format, late)
            if time is not None:
                offsets = np.empty(len(part.rows), dtype=np.int64)
                for j, field in enumerate(part.rows.column(time)):
                    offset = _time_of_day(field)
                    if offset is None:
                        raise part.fail(j, time, f'"{field}" is not a time of day (HH:MM or HH:MM:SS)', "not-a-date")
                    offsets[j] = offset.days * 86400 + offset.seconds
                parsed = parsed + offsets.astype("timedelta64[s]")
            stamps = parsed.astype("datetime64[ns]")
        values, unsettled = _prices_of(part, part.rows.column(price), price, numbers, strict)
        if stamps is not None:
            for group in groups:
                falling = _check_order(part, stamps[group].view(np.int64), group, date_column, newest_first, sort)
                if falling is not None:
                    falling.late = True
                    late.append(falling)
        # Every column named like a symbol (but the by= one) holds one symbol
        # in each series: the first row, in the file's order, that does not.
        second = None
        for k, column_index in enumerate(c for c in symbol_columns if c != by_column):
            symbols = np.array(part.rows.column(column_index), dtype=object)
            for group in groups:
                others = np.flatnonzero(symbols[group] != symbols[group[0]])
                if others.size:
                    at = int(group[others[0]])
                    found = (at, k, column_index, symbols[group[0]], symbols[at])
                    if second is None or found[:2] < second[:2]:
                        second = found
        if second is not None:
            second_row, _, column_index, first_symbol, symbol = second
            if by_column is None:
                raise part.fail(second_row, column_index, f'"{symbol}" is a second symbol in the column (the first '
                                f'row has "{first_symbol}")', "symbols", "--by",
                                "compute each as its own series with {}")
            series = part.rows.column(by_column)[second_row]
            raise part.fail(second_row, column_index, f'"{symbol}" is a second symbol in the column for the series '
                            f'"{series}" (its first row has "{first_symbol}")', "symbols", None,
                            "each by= series must be one instrument")
        if unsettled is not None:  # of what the end decides, the prices' mark first, as the command
            raise unsettled
        if late:
            raise min(late, key=lambda error: error.line or 0)
        if stamps is None:
            order = positions[::-1] if newest_first else positions  # the file's order is the time order
            index: pd.Index = pd.RangeIndex(len(order))
        else:
            order = np.argsort(stamps, kind="stable")
            index = pd.DatetimeIndex(stamps[order], name=names[date_column] if names is not None else "date")
        price_name = names[price] if names is not None else "price"
        prices = pd.Series(values[order], index=index, name=price_name)
        if by_column is None:
            return prices
        assert names is not None
        symbol_values = np.array(part.rows.column(by_column), dtype=object)[order]
        return pd.DataFrame({names[by_column]: symbol_values, price_name: prices.to_numpy()}, index=index)

    # The command reads row by row and stops at the first row it refuses;
    # here each check runs over all rows. So the earliest refusal is found by
    # reading again only the rows before each one found, until none is.
    earliest: Optional[PriceFileError] = None
    count = len(rows)
    while True:
        try:
            result = read(count)
        except PriceFileError as error:
            at_end = error.late
            if earliest is not None and (at_end or error.line is None):
                raise earliest from None
            if at_end or error.line is None or error.line not in lines:
                raise
            earliest, count = error, bisect.bisect_left(lines, error.line)
            continue
        if earliest is not None:
            raise earliest from None
        return result
