"""The four public functions: each indicator alone, and all three at once.

They take any price input (see `_frames` for the shapes) and hand it on;
``indicators`` computes the three series in one pass over each series.
"""
from __future__ import annotations

from typing import Any, Callable, Hashable, List, Optional, Sequence, TypeVar, Union

import numpy as np
import pandas as pd

try:
    from typing import Literal
except ImportError:  # Python 3.7
    from typing_extensions import Literal  # type: ignore[assignment]

from . import _frames

__all__ = ["phasor", "cycle_period", "trend_state", "indicators"]

#: What the functions take as prices.
Prices = Union[np.ndarray, "pd.Series", "pd.DataFrame", Sequence[Optional[float]]]
#: What an indicator gives: an array for an array or list, else pandas.
Result = Union[np.ndarray, "pd.Series", "pd.DataFrame"]
Missing = Literal["nan", "library"]
By = Union[Hashable, List[Hashable]]


# The parameters and the errors that the four functions share, and the shapes
# that each indicator alone gives, written once and put into each docstring
# where it says {parameters}, {raises} and {shapes} (as pandas shares its
# docstrings), so that help() shows each function's whole text.
_PARAMETERS = """\
    Parameters
    ----------
    prices : array_like, Series or DataFrame
        Prices, oldest first: a list, a numpy array of any integer or floating
        dtype, a masked array (masked entries are missing), a Series (of a
        numpy or a nullable dtype such as ``Float64`` or ``Int64``; ``pd.NA``
        is missing; on a (symbol, date) MultiIndex each symbol is its own
        series), or a DataFrame: its column named ``close`` (any case,
        ``_`` or ``-`` for a blank) where it has one, else one column per
        symbol; or long, with ``by=``. Each price is rounded once to float.
    period : int, default 20
        The cycle's window in samples, at least 2.
    missing : {"nan", "library"}, default "nan"
        ``"nan"``: every index whose window (the `period` samples ending at
        it) holds a missing, NaN or infinite price is NaN. ``"library"``: the
        library's own values there (it reads a missing price as NaN).
    by : column name or list of names, optional
        For a long DataFrame: the column(s) naming the symbol. Each group is
        its own series, in the frame's row order (or its index's time order).
    column : column name, optional
        The price column of a DataFrame (exactly, or as the command compares
        names). By default the column named ``close``; with `by`, else the
        one numeric column.
    workers : int, optional
        Threads that compute the symbols of a DataFrame at once; by default
        as many as measure fastest on this machine (at most its cores). The
        bits do not depend on it.
    newest_first : bool, default False
        The prices run newest first: a DatetimeIndex must fall all the way
        (each series under `by`); without one the values are taken in
        reverse. The results keep the input's rows.
    sort : bool, default False
        Compute each series in the time order of its DatetimeIndex, whatever
        order the rows are in; the results keep the input's rows.
"""

_RAISES = """\
    Raises
    ------
    ValueError
        A period below 2, a finite price beyond the float range (named by
        its position), prices that are not one-dimensional, a price or
        symbol column that is not there, or a DatetimeIndex that falls (without
        `newest_first`), is out of order (without `sort`), or holds a time
        twice or NaT.
    TypeError
        Prices that are not real numbers, or a period that is not an integer.
"""

_SHAPES = """\
        The first ``period + 1`` values (indices 0 to `period`) are NaN, the
        warm-up. An array or list gives a float64 array of the same length; a
        Series (or a frame's close column) a Series named ``{name}_<period>``
        with its index; a DataFrame of one column per symbol a DataFrame of
        the same shape, index and columns; a long DataFrame with `by` a Series
        with the frame's index, one value per row.
"""

_Function = TypeVar("_Function", bound=Callable[..., Any])


def _shared_docstring(function: _Function) -> _Function:
    """Puts the shared parameters, errors and shapes into `function`'s docstring (none under -OO)."""
    if function.__doc__:
        function.__doc__ = (function.__doc__.replace("    {parameters}\n", _PARAMETERS)
                            .replace("    {raises}\n", _RAISES)
                            .replace("        {shapes}\n", _SHAPES.replace("{name}", function.__name__)))
    return function


@_shared_docstring
def phasor(prices: Prices, period: int = 20, *, missing: Missing = "nan", by: Optional[By] = None,
           column: Optional[Hashable] = None, workers: Optional[int] = None, newest_first: bool = False,
           sort: bool = False) -> Result:
    """The phase, in degrees, of the cycle of `period` samples.

    {parameters}

    Returns
    -------
    ndarray, Series or DataFrame of float64
        Angles from -270 to +180; on a cycle of length L they advance by 360/L
        per sample and are held where they would step backwards.
        {shapes}

    {raises}

    Examples
    --------
    >>> import numpy as np, quorvane
    >>> prices = 100 + np.sin(np.arange(100) * 2 * np.pi / 20)
    >>> angle = quorvane.phasor(prices, period=20)
    >>> angle.dtype, angle.shape
    (dtype('float64'), (100,))
    >>> bool(np.isnan(angle[:21]).all()), bool(np.isfinite(angle[21:]).all())
    (True, True)
    >>> bool(((angle[21:] >= -270) & (angle[21:] <= 180)).all())
    True
    """
    return _frames.apply(prices, period, ("phasor",), missing, by, column, workers, newest_first, sort)


@_shared_docstring
def cycle_period(prices: Prices, period: int = 20, *, missing: Missing = "nan", by: Optional[By] = None,
                 column: Optional[Hashable] = None, workers: Optional[int] = None, newest_first: bool = False,
                 sort: bool = False) -> Result:
    """The cycle's period: 360 divided by the angle's last forward step, in whole samples.

    {parameters}

    Returns
    -------
    ndarray, Series or DataFrame of float64
        Whole numbers from 0 to 60.
        {shapes}

    {raises}

    Examples
    --------
    >>> import numpy as np, pandas as pd, quorvane
    >>> prices = pd.Series(100 + np.sin(np.arange(200) * 2 * np.pi / 20))
    >>> cycle = quorvane.cycle_period(prices, period=20)
    >>> cycle.name, cycle.dtype
    ('cycle_period_20', dtype('float64'))
    >>> bool(cycle.iloc[21:].between(0, 60).all()), bool((cycle.iloc[21:] % 1 == 0).all())
    (True, True)
    """
    return _frames.apply(prices, period, ("cycle_period",), missing, by, column, workers, newest_first, sort)


@_shared_docstring
def trend_state(prices: Prices, period: int = 20, *, missing: Missing = "nan", by: Optional[By] = None,
                column: Optional[Hashable] = None, workers: Optional[int] = None, newest_first: bool = False,
                sort: bool = False) -> Result:
    """The trend state: 0 while the market cycles, else +1 or -1.

    {parameters}

    Returns
    -------
    ndarray, Series or DataFrame of float64
        0 where the angle advances by more than 6 degrees per sample (a cycle
        shorter than 60 samples), else +1 where the angle lies at or beyond
        +-90 degrees and -1 inside them.
        {shapes}

    {raises}

    Examples
    --------
    >>> import numpy as np, quorvane
    >>> prices = np.array([1.0, 2.0, np.nan, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0])
    >>> quorvane.trend_state(prices, period=3)   # indices 0-3: the warm-up; 2-4: windows that hold the NaN
    array([nan, nan, nan, nan, nan,  0.,  1.,  1.,  1.,  1.])
    >>> quorvane.trend_state(prices, period=3, missing="library")
    array([nan, nan, nan, nan, -1.,  0.,  1.,  1.,  1.,  1.])
    """
    return _frames.apply(prices, period, ("trend_state",), missing, by, column, workers, newest_first, sort)


@_shared_docstring
def indicators(prices: Prices, period: int = 20, *, missing: Missing = "nan", by: Optional[By] = None,
               column: Optional[Hashable] = None, workers: Optional[int] = None, newest_first: bool = False,
               sort: bool = False) -> "pd.DataFrame":
    """All three indicators, from one pass over each series.

    {parameters}

    Returns
    -------
    DataFrame of float64
        Columns ``phasor_<period>``, ``cycle_period_<period>`` and
        ``trend_state_<period>`` (see `phasor`, `cycle_period` and
        `trend_state`: the same bits), with the index of a Series or a long
        DataFrame, or a RangeIndex for an array. A DataFrame of one column per
        symbol gives columns under two levels: (symbol, indicator). The first
        ``period + 1`` rows of each series are NaN, the warm-up.

    {raises}

    Examples
    --------
    One column per symbol:

    >>> import numpy as np, pandas as pd, quorvane
    >>> steps = np.arange(120)
    >>> closes = pd.DataFrame({"AAA": 50 + np.sin(steps / 3), "BBB": 80 + np.cos(steps / 4)})
    >>> wide = quorvane.indicators(closes, period=10)
    >>> wide.shape, wide.columns[:3].tolist()
    ((120, 6), [('AAA', 'phasor_10'), ('AAA', 'cycle_period_10'), ('AAA', 'trend_state_10')])

    The same prices as a long table, one row per symbol and day:

    >>> long = closes.melt(var_name="symbol", value_name="Close")
    >>> table = quorvane.indicators(long, period=10, by="symbol", workers=2)
    >>> table.index.equals(long.index), list(table.columns)
    (True, ['phasor_10', 'cycle_period_10', 'trend_state_10'])
    >>> bool(table["phasor_10"].iloc[120:].equals(wide[("BBB", "phasor_10")].set_axis(long.index[120:])))
    True
    """
    return _frames.apply(prices, period, _frames.ALL, missing, by, column, workers, newest_first, sort)
