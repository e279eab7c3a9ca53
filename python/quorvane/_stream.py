"""Streams: the three indicators one new price at a time, from the QuorvaneStream library.

    stream = quorvane.Stream(period=20)
    stream.push_many(history)          # catch up: three float64 arrays, NaN in the warm-up
    values = stream.push(price)        # the values at the new index
    values.phasor, values.cycle_period, values.trend_state
    forming = stream.peek(price)       # the values a price would give, not taken

A stream gives at each new index the values that the batch functions give at
that index for all the prices so far, however the prices come: the same
prices taken (float32, missing values, the float range), the same missing
rule (``missing="nan"``: NaN wherever the window of ``period`` prices ending
at the index holds a missing or non-finite price; ``missing="library"``: the
library's own values there) and the same bits.

Its state is the library's own bytes, the same bytes a C host of the library
holds for the same prices: ``to_bytes()`` gives them followed by the library's
seal (QuorvaneStreamSave: a CRC-32C of them), ``Stream.from_bytes`` takes them
from Python or from a C host, in a process running the same build of the
library, after the library has checked the seal and every field
(QuorvaneStreamLoad). The state's bytes alone, as earlier versions saved them
and as a C host holds them, are still taken, after the check of every field.
copy() and pickling carry a stream over the same way.

One call at a time reaches a stream's state: a stream may be shared by
threads, whose calls then take turns. A process forked while another thread
is inside a call waits for it to end, so that the child's streams are whole,
and the child's streams have locks of their own.
"""
import ctypes
import decimal
import math
import numbers
import struct
import os
import threading
import weakref
from collections import namedtuple

import numpy as np
import pandas as pd

from . import _library as _library_module
from . import _series
from . import _stream_layout as _layout

__all__ = ["Stream", "StreamValues"]

StreamValues = namedtuple("StreamValues", ["phasor", "cycle_period", "trend_state"])

MAX_PERIOD = _layout.LONGEST_PERIOD
_FLOAT_MAX = float(np.finfo(np.float32).max)


def _declare(library):
    floats = ctypes.POINTER(ctypes.c_float)
    int32 = ctypes.c_int32
    library.QuorvaneStreamStateSize.argtypes = [int32]
    library.QuorvaneStreamStateSize.restype = int32
    library.QuorvaneStreamInit.argtypes = [ctypes.c_void_p, int32, int32]
    library.QuorvaneStreamInit.restype = int32
    library.QuorvaneStreamCheck.argtypes = [ctypes.c_void_p, int32]
    library.QuorvaneStreamCheck.restype = int32
    library.QuorvaneStreamPush.argtypes = [ctypes.c_void_p, ctypes.c_float, floats]
    library.QuorvaneStreamPush.restype = int32
    library.QuorvaneStreamPeek.argtypes = [ctypes.c_void_p, ctypes.c_float, floats]
    library.QuorvaneStreamPeek.restype = int32
    library.QuorvaneStreamPushMany.argtypes = [ctypes.c_void_p, floats, int32, floats, floats, floats]
    library.QuorvaneStreamPushMany.restype = int32
    library.QuorvaneStreamSave.argtypes = [ctypes.c_void_p, ctypes.c_void_p, int32]
    library.QuorvaneStreamSave.restype = int32
    library.QuorvaneStreamLoad.argtypes = [ctypes.c_char_p, int32, ctypes.c_void_p, int32]
    library.QuorvaneStreamLoad.restype = int32
    return library


_loaded = None
LIBRARY_PATH = None  # where the stream library was loaded from, once it is


def _library():
    """The stream library, loaded on first use (as _library.py looks for it),
    with its functions declared."""
    global _loaded, LIBRARY_PATH
    if _loaded is None:
        _loaded, LIBRARY_PATH = _library_module.load("QuorvaneStream", _declare)
    return _loaded


def _period(period):
    period = _series.period_argument(period)
    if period > MAX_PERIOD:
        raise ValueError(f"a stream's period must be from 2 to {MAX_PERIOD}, not {period}")
    return period


# What the package reads of a state's bytes (the tag, the period, the prices
# taken and held, the buffer of the newest prices) lies where _stream_layout
# says, in the machine's byte order, as the library writes it.
_TAG = struct.Struct("=Q")
_PERIOD = struct.Struct("=i")
# Streams of earlier versions of this package wrote 8 more bytes after the
# state (how many prices the newest was past the newest missing one); they
# are read, and that count is worked out again from the prices themselves.
_EARLIER_TRAILER = 8


def _state_memory(size):
    """`size` bytes aligned for a double (ctypes arrays of doubles are)."""
    return (ctypes.c_double * (size // ctypes.sizeof(ctypes.c_double)))()


def _clean_count(memory, period):
    """How many prices the newest in the state is past the newest missing or
    non-finite one, `period` when none of the last period - 1 is."""
    taken = ctypes.c_int64.from_buffer(memory, _layout.TAKEN_AT).value
    held = ctypes.c_int32.from_buffer(memory, _layout.HELD_AT).value
    last = min(taken, period - 1)
    newest = np.frombuffer(memory, dtype=np.float32, count=held, offset=_layout.buffer_offset(period))[held - last:]
    unusable = np.flatnonzero(~np.isfinite(newest))
    return period if unusable.size == 0 else int(last - 1 - unusable[-1])


def _single_price(price):
    """One price as push and peek take it, read as the batch functions read a
    value: a real number (numpy's included) or a Decimal, rounded to float;
    None and pd.NA are missing (NaN); a finite value beyond the float range
    and a bool are refused."""
    if type(price) is float:
        return _series.single_price(price)
    if price is None or price is pd.NA or price is np.ma.masked:
        return math.nan
    if isinstance(price, (bool, np.bool_)):
        raise TypeError(f"a price must be a real number, not {type(price).__name__}")
    if not isinstance(price, (numbers.Real, decimal.Decimal)):
        raise TypeError(f"a price must be a real number or None, not {type(price).__name__}")
    try:
        value = float(price)
    except OverflowError:
        raise ValueError(f"the price {price!r} is beyond the float range (+-{_FLOAT_MAX:.9g})") from None
    except ValueError as error:  # a signaling NaN
        raise ValueError(f"the price {price!r} cannot be read as a number: {error}") from None
    # float() of a finite long double or Decimal beyond the double range is
    # an infinity, not an error; the price itself says whether it was one.
    if math.isinf(value) and not _is_infinite(price):
        raise ValueError(f"the price {price!r} is beyond the float range (+-{_FLOAT_MAX:.9g})")
    return _series.single_price(value)


def _is_infinite(price):
    """Whether a price whose float() is an infinity is one itself."""
    if isinstance(price, decimal.Decimal):
        return price.is_infinite()
    if isinstance(price, np.generic):
        return bool(np.isinf(price))
    return True  # another kind of number: taken at its float's word


def _refused():
    return ValueError("quorvane: the stream library refused this stream's state, which was changed "
                      "outside the library; nothing was taken")


class Stream:
    """A stream of prices for one series: push each new price, oldest first.

    Parameters
    ----------
    period : int
        The analysis window, 2 to 1,000,000 samples, as for the batch functions.
    missing : {"nan", "library"}
        What is given where the window ending at an index holds a missing or
        non-finite price: NaN (the default, as the batch functions), or the
        library's own values.

    Examples
    --------
    >>> import quorvane
    >>> stream = quorvane.Stream(period=3)
    >>> [stream.push(price).trend_state for price in (10.0, 9.0, 8.0, 7.0, 6.0)]
    [nan, nan, nan, nan, -1.0]
    >>> stream.peek(5.0).trend_state               # what 5.0 would give, not taken
    -1.0
    >>> stream.push_many([5.0, 4.0]).trend_state   # a falling line: trend -1
    array([-1., -1.])
    """

    __slots__ = ("_period", "_missing", "_state", "_clean", "_taken", "_lock", "__weakref__")

    def __init__(self, period=20, missing="nan"):
        period = _period(period)
        missing = _series.missing_argument(missing)
        library = _library()
        size = library.QuorvaneStreamStateSize(period)
        state = _state_memory(size)
        if library.QuorvaneStreamInit(state, size, period) != 1:
            raise RuntimeError(f"quorvane: a stream of period {period} could not be set up")
        self._adopt(period, missing, state, period)  # no price before the first is missing

    def _adopt(self, period, missing, state, clean):
        self._period = period
        self._missing = missing
        self._state = state
        self._clean = clean
        # The library's count of prices taken, read after each call to tell a
        # refused state from the warm-up.
        self._taken = ctypes.c_int64.from_buffer(state, _layout.TAKEN_AT)
        self._lock = threading.Lock()
        _streams.add(self)

    @property
    def period(self):
        return self._period

    @property
    def missing(self):
        return self._missing

    def _values(self, values, clean):
        if self._missing == "nan" and clean < self._period:
            return StreamValues(math.nan, math.nan, math.nan)
        return StreamValues(values[0], values[1], values[2])  # the float bits widened

    def push(self, price):
        """Takes the next price; the three values at its index (Python floats), NaN in the warm-up.

        A price is a real number (numpy scalars included) or a Decimal; None
        and pd.NA are missing, as in the batch functions.
        """
        price = _single_price(price)
        values = (ctypes.c_float * 3)(math.nan, math.nan, math.nan)
        with self._lock:
            taken = self._taken.value
            _library().QuorvaneStreamPush(self._state, price, values)
            if self._taken.value != taken + 1:
                raise _refused()
            self._clean = min(self._clean + 1, self._period) if math.isfinite(price) else 0
            return self._values(values, self._clean)

    def peek(self, price):
        """The three values that push(price) would give, without taking the price: for a bar
        that is still forming. The stream is left exactly as it was."""
        price = _single_price(price)
        values = (ctypes.c_float * 3)(math.nan, math.nan, math.nan)
        with self._lock:
            computed = _library().QuorvaneStreamPeek(self._state, price, values)
            if computed == 0 and self._taken.value > self._period:
                raise _refused()  # past the warm-up the library always gives values
            clean = min(self._clean + 1, self._period) if math.isfinite(price) else 0
            return self._values(values, clean)

    def push_many(self, prices):
        """Takes the prices in order; three float64 arrays of their values (the library's
        float bits widened, as the batch functions return them), NaN in the warm-up.

        The prices are read as the batch functions read them (numpy arrays,
        lists, masked arrays, pandas Series of any numeric dtype, pd.NA as
        missing). For a Series, three Series with its index, named as the
        batch functions name theirs (``phasor_20``, ``cycle_period_20``,
        ``trend_state_20``).
        """
        single, unusable = _series._read(prices, "prices")
        outputs = [np.full(single.shape, np.nan, dtype=np.float32) for _ in range(3)]
        pointer = ctypes.POINTER(ctypes.c_float)
        with self._lock:
            if single.size:
                taken = self._taken.value
                _library().QuorvaneStreamPushMany(self._state, single.ctypes.data_as(pointer), single.size,
                                                  *(output.ctypes.data_as(pointer) for output in outputs))
                if self._taken.value != taken + single.size:
                    raise _refused()
            rows = np.vstack(outputs).astype(np.float64)
            clean = self._clean_after(unusable, single.size)
            if self._missing == "nan" and clean is not None:
                rows[:, clean < self._period] = np.nan
            if clean is not None and clean.size:
                self._clean = int(clean[-1])
            elif single.size:
                self._clean = min(self._clean + single.size, self._period)
        if isinstance(prices, pd.Series):
            return StreamValues(*(pd.Series(row, index=prices.index, name=_series.column_name(name, self._period))
                                  for name, row in zip(StreamValues._fields, rows)))
        return StreamValues(*rows)

    def _clean_after(self, unusable, count):
        """For each new index, how many prices it is past the newest unusable
        one (at most `period`); None when none is unusable and none was in
        the last window."""
        if unusable is None and self._clean >= self._period:
            return None
        index = np.arange(count, dtype=np.int64)
        newest_bad = np.full(count, -1 - self._clean, dtype=np.int64)
        if unusable is not None:
            newest_bad = np.maximum.accumulate(np.where(unusable, index, newest_bad))
        return np.minimum(index - newest_bad, self._period)

    def to_bytes(self):
        """The stream's state, as the library saves it: its bytes, as a C host of the library
        holds them, followed by a 16-byte seal (a CRC-32C of them). Stream.from_bytes takes
        them back, in a process running the same build. ValueError where the library
        refuses the state (changed outside the library)."""
        size = ctypes.sizeof(self._state)
        saved = ctypes.create_string_buffer(size + _layout.SEAL_BYTES)
        with self._lock:
            if _library().QuorvaneStreamSave(self._state, saved, len(saved)) != len(saved):
                raise _refused()
        return saved.raw

    @classmethod
    def from_bytes(cls, state, *earlier, missing="nan"):
        """A stream that goes on from a state's bytes: another stream's to_bytes() (or a C
        host's QuorvaneStreamSave), or the memory of a C host's stream. The bytes say the
        period; the library checks the seal, where there is one, and every field first, and
        ValueError says what is wrong with bytes it refuses.

        ``Stream.from_bytes(state, missing)`` and ``Stream.from_bytes(state, missing=...)``;
        the form of earlier versions, ``Stream.from_bytes(period, state[, missing])``, is
        still taken, and the period it gives must be the state's.
        """
        period = None
        if isinstance(state, numbers.Integral) and not isinstance(state, bool):
            if not earlier:
                raise TypeError("Stream.from_bytes(period, state): the state's bytes are missing")
            period, state, earlier = _period(state), earlier[0], earlier[1:]
        if len(earlier) > 1:
            raise TypeError("Stream.from_bytes takes the state's bytes and missing")
        if earlier:
            missing = earlier[0]
        missing = _series.missing_argument(missing)
        memory, state_period = _checked_state(state, period)
        stream = cls.__new__(cls)
        stream._adopt(state_period, missing, memory, _clean_count(memory, state_period))
        return stream

    def copy(self):
        """An independent stream that goes on from where this one is."""
        return Stream.from_bytes(self.to_bytes(), self._missing)

    __copy__ = copy

    def __deepcopy__(self, memo):
        return self.copy()

    def __reduce__(self):
        return (Stream.from_bytes, (self.to_bytes(), self._missing))

    def __repr__(self):
        return f"quorvane.Stream(period={self._period}, missing={self._missing!r})"


def _checked_state(state, period=None):
    """The bytes `state` in memory of their own, aligned, once the library has
    checked them, and the period they give; ValueError for bytes it refuses,
    naming what is wrong where that can be told."""
    try:
        view = memoryview(state).cast("B")
    except TypeError:
        raise TypeError(f"a stream's state is bytes, not {type(state).__name__}") from None
    length = view.nbytes
    if length < _layout.HEADER_BYTES:
        raise ValueError(f"not a stream's state: {length} bytes, fewer than the {_layout.HEADER_BYTES} of a "
                         f"state's header")
    (tag,) = _TAG.unpack_from(view)
    (state_period,) = _PERIOD.unpack_from(view, _layout.PERIOD_AT)
    if tag >> 8 != _layout.TAG >> 8:
        raise ValueError("not a stream's state: the bytes do not begin with a stream's tag")
    if tag != _layout.TAG:
        raise ValueError(f"a stream's state of layout {tag & 0xFF}, which this library does not read "
                         f"(it reads layout {_layout.TAG & 0xFF})")
    if period is not None and state_period != period:
        raise ValueError(f"the state is of period {state_period}, not {period}")
    if not 2 <= state_period <= MAX_PERIOD:
        raise ValueError(f"the state's period, {state_period}, is not one a stream takes (2 to {MAX_PERIOD})")
    library = _library()
    size = library.QuorvaneStreamStateSize(state_period)
    sealed = size + _layout.SEAL_BYTES
    if length not in (size, size + _EARLIER_TRAILER, sealed):
        raise ValueError(f"a stream's state of period {state_period} is {size} bytes, or {sealed} "
                         f"with its seal, not {length}")
    memory = _state_memory(size)
    if length == sealed:
        if library.QuorvaneStreamLoad(bytes(view), length, memory, size) != 1:
            # Load wrote nothing (the period is still 0) where the seal disagrees.
            if ctypes.c_int32.from_buffer(memory, _layout.PERIOD_AT).value == 0:
                raise ValueError(f"a saved stream's state of period {state_period} whose seal does not agree "
                                 f"with its bytes: they are not the bytes saved (damaged or edited)")
            raise ValueError(f"not a whole stream's state of period {state_period}, though sealed: a field of "
                             f"it is out of range or disagrees with the others, or its reference waves are not "
                             f"those of the period")
        return memory, state_period
    if length == size + _EARLIER_TRAILER and bytes(view[size:]) == _layout.SEAL_TAG:
        raise ValueError(f"a saved stream's state of period {state_period} whose seal is cut short")
    ctypes.memmove(memory, bytes(view[:size]), size)
    if library.QuorvaneStreamCheck(memory, size) != 1:
        raise ValueError(f"not a whole stream's state of period {state_period}: a field of it is out of range "
                         f"or disagrees with the others, or its reference waves are not those of the period "
                         f"(damaged or edited bytes)")
    return memory, state_period


# Every live stream, for the fork handlers: a child forked while another
# thread is inside a call would inherit a lock held for ever and a state half
# written. The fork waits for every call to end (the parent holds every lock
# across it), and the child's streams get locks of their own.
_streams: "weakref.WeakSet[Stream]" = weakref.WeakSet()
_held_across_fork: "list[Stream]" = []


def _before_fork():
    for stream in list(_streams):
        stream._lock.acquire()
        _held_across_fork.append(stream)


def _after_fork_in_parent():
    while _held_across_fork:
        _held_across_fork.pop()._lock.release()


def _after_fork_in_child():
    while _held_across_fork:
        _held_across_fork.pop()._lock = threading.Lock()
    for stream in list(_streams):
        stream._lock = threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=_before_fork, after_in_parent=_after_fork_in_parent,
                        after_in_child=_after_fork_in_child)
