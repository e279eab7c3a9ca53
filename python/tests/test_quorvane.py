"""The Python package: the library's bits widened to float64, the warm-up,
missing prices, pandas in and out, many symbols on threads, errors, the
library's lookup, pickling and the docstrings."""
import ctypes
import doctest
import os
import pickle
import re
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quorvane
from quorvane import _library, _series

ROOT = Path(__file__).resolve().parents[2]
EXPORTS = {"phasor": "PhasorIndicator", "cycle_period": "CyclePeriods", "trend_state": "TrendState"}
FUNCTIONS = {"phasor": quorvane.phasor, "cycle_period": quorvane.cycle_period, "trend_state": quorvane.trend_state}


def test_imported_from_where_the_run_expects():
    expected = os.environ.get("QUORVANE_EXPECT_PACKAGE_IN")
    if expected:  # the installed package's run: never the checkout
        assert Path(quorvane.__file__).resolve().is_relative_to(Path(expected).resolve())
        assert Path(_series.LIBRARY_PATH).resolve().parent == Path(quorvane.__file__).resolve().parent
    else:
        assert Path(quorvane.__file__).resolve().parent == ROOT / "python" / "quorvane"


def child_environment(**extra):
    """This run's environment for a child Python, which imports the same package."""
    path = [str(Path(quorvane.__file__).resolve().parents[1])] + [p for p in [os.environ.get("PYTHONPATH")] if p]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(path), **extra)


def random_walk(count, seed=7):
    rng = np.random.default_rng(seed)
    return (100.0 + np.cumsum(rng.uniform(-1.0, 1.0, count))).astype(np.float32)


def direct_call(name, prices, period):
    """The library called straight through ctypes, without the package: float32."""
    library = ctypes.CDLL(_series.LIBRARY_PATH)
    prices = np.ascontiguousarray(prices, dtype=np.float32)
    output = np.full(prices.size, np.nan, dtype=np.float32)
    pointer = ctypes.POINTER(ctypes.c_float)
    getattr(library, EXPORTS[name])(prices.ctypes.data_as(pointer), ctypes.c_int32(period),
                                    ctypes.c_int32(prices.size), output.ctypes.data_as(pointer))
    return output


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def same_bits(actual, expected):
    actual, expected = np.asarray(actual), np.asarray(expected)
    assert actual.dtype == np.float64
    assert actual.shape == expected.shape
    np.testing.assert_array_equal(bits(actual), bits(expected.astype(np.float64)))


PRICES = random_walk(3000)
INPUTS = {
    "float32 array": lambda p: p,
    "float64 array": lambda p: p.astype(np.float64),
    "list": lambda p: p.tolist(),
    "Series": lambda p: pd.Series(p),
    "Float64 Series": lambda p: pd.Series(p.astype(np.float64), dtype="Float64"),
    "non-contiguous": lambda p: np.repeat(p, 2)[::2],
}


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("period", [2, 3, 20, 64])
@pytest.mark.parametrize("given", INPUTS)
def test_the_library_bits_widened_to_float64(name, period, given):
    expected = direct_call(name, PRICES, period)
    actual = FUNCTIONS[name](INPUTS[given](PRICES), period=period)
    same_bits(actual, expected)


def test_integer_prices_read_as_numbers():
    whole = np.round(PRICES * 10).astype(np.int64)
    for given in (whole, whole.astype(np.int16), pd.Series(whole, dtype="Int64"), pd.Series(whole, dtype="UInt32")):
        same_bits(quorvane.phasor(given, 20), direct_call("phasor", whole.astype(np.float32), 20))


def test_indicators_is_a_frame_of_the_three():
    table = quorvane.indicators(PRICES, period=14)
    assert list(table.columns) == ["phasor_14", "cycle_period_14", "trend_state_14"]
    assert table.index.equals(pd.RangeIndex(PRICES.size))
    for name in FUNCTIONS:
        same_bits(table[f"{name}_14"].to_numpy(), direct_call(name, PRICES, 14))


def test_warm_up_is_nan_and_the_rest_finite():
    table = quorvane.indicators(PRICES[:200], period=20)
    assert table.iloc[:21].isna().all().all()
    assert np.isfinite(table.iloc[21:].to_numpy()).all()
    assert set(np.unique(table["trend_state_20"].iloc[21:])) <= {-1.0, 0.0, 1.0}
    cycle = table["cycle_period_20"].iloc[21:]
    assert ((cycle >= 0) & (cycle <= 60) & (cycle == np.trunc(cycle))).all()


@pytest.mark.parametrize("prices", [[], [1.0], [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]])
def test_series_no_longer_than_the_warm_up_are_all_nan(prices):
    for function in FUNCTIONS.values():
        result = function(prices, period=5)
        assert result.dtype == np.float64 and result.shape == (len(prices),) and np.isnan(result).all()
    assert quorvane.indicators(prices, 5).shape == (len(prices), 3)
    assert quorvane.indicators(pd.DataFrame({"A": prices, "B": prices}), 5).shape == (len(prices), 6)


def test_a_series_gives_named_series_with_its_index():
    index = pd.date_range("2024-01-01", periods=120, freq="B")
    prices = pd.Series(PRICES[:120], index=index, name="close")
    for name, function in FUNCTIONS.items():
        result = function(prices, period=10)
        assert isinstance(result, pd.Series)
        assert result.name == f"{name}_10"
        assert result.index.equals(index)
        same_bits(result.to_numpy(), direct_call(name, PRICES[:120], 10))
    table = quorvane.indicators(prices, 10)
    assert table.index.equals(index)
    assert list(table.columns) == ["phasor_10", "cycle_period_10", "trend_state_10"]


# ---- missing values --------------------------------------------------------

def expected_with_missing(name, clean, unusable, period, library_input):
    """The rule written out index by index: NaN in the warm-up and wherever the
    window of `period` samples ending at the index holds an unusable price;
    elsewhere the library's value over `library_input`."""
    library = direct_call(name, library_input, period).astype(np.float64)
    expected = np.full(clean.size, np.nan)
    for i in range(clean.size):
        if i > period and not unusable[max(0, i - period + 1):i + 1].any():
            expected[i] = library[i]
    return expected


GAPS = {
    "one NaN in the middle": [100],
    "the first price": [0],
    "the last price": [599],
    "a run of five": [300, 301, 302, 303, 304],
    "two windows apart": [50, 250],
    "inside the warm-up": [5],
    "every price": list(range(600)),
}


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("gap", GAPS)
@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
def test_a_window_that_holds_an_unusable_price_is_nan(name, gap, bad):
    period = 20
    prices = PRICES[:600].astype(np.float64)
    unusable = np.zeros(prices.size, dtype=bool)
    unusable[GAPS[gap]] = True
    given = prices.copy()
    given[unusable] = bad
    same_bits(FUNCTIONS[name](given, period), expected_with_missing(name, prices, unusable, period, given))
    # missing="library": exactly what a host passing these prices gets
    same_bits(FUNCTIONS[name](given, period, missing="library"), direct_call(name, given, period))


def test_pandas_none_and_masked_entries_are_missing():
    period = 14
    prices = PRICES[:400].astype(np.float64)
    unusable = np.zeros(prices.size, dtype=bool)
    unusable[[30, 31, 200, 399]] = True
    with_nan = np.where(unusable, np.nan, prices)
    masked_data = np.where(unusable, 1e300, prices)  # beneath the mask: neither read nor refused
    forms = {
        "Float64 with pd.NA": pd.Series(pd.array(np.where(unusable, None, prices).tolist(), dtype="Float64")),
        "object Series with None": pd.Series(np.where(unusable, None, prices).tolist(), dtype=object),
        "list with None": [None if u else float(p) for u, p in zip(unusable, prices)],
        "list with pd.NA": [pd.NA if u else float(p) for u, p in zip(unusable, prices)],
        "masked array": np.ma.MaskedArray(masked_data, mask=unusable),
    }
    for form, given in forms.items():
        for name, function in FUNCTIONS.items():
            expected = expected_with_missing(name, prices, unusable, period, with_nan)
            result = function(given, period)
            same_bits(np.asarray(result), expected)
            same_bits(np.asarray(function(given, period, missing="library")), direct_call(name, with_nan, period))
    whole = np.round(prices).astype(np.int64)
    nullable = pd.Series(pd.array([None if u else int(w) for u, w in zip(unusable, whole)], dtype="Int64"))
    expected = expected_with_missing("phasor", whole, unusable, period, np.where(unusable, np.nan, whole))
    same_bits(quorvane.phasor(nullable, period).to_numpy(), expected)


def test_the_callers_arrays_are_left_alone():
    data = PRICES[:100].copy()
    masked = np.ma.MaskedArray(data, mask=np.arange(100) == 40)
    quorvane.indicators(masked, 10)
    assert data.tobytes() == PRICES[:100].tobytes()


# ---- errors ----------------------------------------------------------------

FLOAT_MAX = float(np.finfo(np.float32).max)


@pytest.mark.parametrize("value, refused", [
    (3.40282356e38, False),  # rounds to the largest float
    (3.40282357e38, True),  # rounds past it
    (-1e39, True),
    (1e300, True),
    (FLOAT_MAX, False),
])
def test_a_price_beyond_the_float_range_is_refused_by_position(value, refused):
    prices = PRICES[:50].astype(np.float64)
    prices[7] = value
    if not refused:
        assert np.isfinite(quorvane.phasor(prices, 5)[12:]).all()
        return
    with pytest.raises(ValueError, match=r"position 7\b.*beyond the float range"):
        quorvane.phasor(prices, 5)
    series = pd.Series(prices, index=pd.date_range("2020-03-02", periods=50))
    with pytest.raises(ValueError, match=r"position 7 \(index Timestamp\('2020-03-09.*beyond the float range"):
        quorvane.indicators(series, 5)
    frame = pd.DataFrame({"AAA": PRICES[:50], "BBB": prices})
    with pytest.raises(ValueError, match=r"column 'BBB'.*position 7"):
        quorvane.phasor(frame, 5, workers=2)


def test_the_refusal_comes_without_a_numpy_warning():
    # pytest records every warning itself, so this runs in a plain interpreter
    # that turns warnings into errors
    run = subprocess.run([sys.executable, "-W", "error", "-c",
                          "import quorvane\ntry: quorvane.phasor([1.0, 2.0, 5e38, 3.0], 2)\n"
                          "except ValueError as error: print(error)"],
                         capture_output=True, text=True, env=child_environment())
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("prices: the price at position 2, 5e+38, is beyond the float range")


@pytest.mark.parametrize("prices, period, error, message", [
    ([1.0, 2.0], 2.5, TypeError, "period must be an integer"),
    ([1.0, 2.0], "20", TypeError, "period must be an integer"),
    ([1.0, 2.0], True, TypeError, "period must be an integer"),
    ([1.0, 2.0], 1, ValueError, "at least 2"),
    ([1.0, 2.0], 0, ValueError, "at least 2"),
    ([1.0, 2.0], -20, ValueError, "at least 2"),
    ([1.0, 2.0], 2**31, ValueError, "32-bit"),
    ([[1.0, 2.0], [3.0, 4.0]], 20, ValueError, "one-dimensional"),
    (["a", "b"], 20, TypeError, "real numbers"),
    (np.array(["1.5", "2.5"], dtype=object), 20, TypeError, "real numbers"),
    ([1 + 2j], 20, TypeError, "real numbers"),
    ([True, False], 20, TypeError, "real numbers"),
    (pd.Series([True, None], dtype="boolean"), 20, TypeError, "real numbers"),
    (pd.Series(pd.date_range("2020-01-01", periods=3)), 20, TypeError, "real numbers"),
    (pd.Series(["x", "y"], dtype="category"), 20, TypeError, "real numbers"),
])
def test_bad_arguments_are_refused_clearly(prices, period, error, message):
    with pytest.raises(error, match=message):
        quorvane.phasor(prices, period=period)


@pytest.mark.parametrize("options, error, message", [
    ({"missing": "zero"}, ValueError, "missing must be"),
    ({"workers": 0}, ValueError, "workers must be"),
    ({"workers": 1.5}, ValueError, "workers must be"),
    ({"by": "symbol"}, TypeError, "choose within a DataFrame"),
    ({"column": "close"}, TypeError, "choose within a DataFrame"),
])
def test_bad_options_are_refused(options, error, message):
    with pytest.raises(error, match=message):
        quorvane.indicators(PRICES[:30], 5, **options)


# ---- many symbols ----------------------------------------------------------

def universe(symbols=12, count=400):
    return pd.DataFrame({f"S{k:02d}": random_walk(count, seed=k).astype(np.float64) for k in range(symbols)},
                        index=pd.date_range("2010-01-04", periods=count, freq="B"))


def test_one_column_per_symbol_gives_frames_of_the_same_shape():
    frame = universe()
    frame.iloc[50, 3] = np.nan
    frame.iloc[[10, 11], 7] = np.inf
    for name, function in FUNCTIONS.items():
        result = function(frame, 20)
        assert result.shape == frame.shape
        assert result.index.equals(frame.index) and result.columns.equals(frame.columns)
        for symbol in frame.columns:
            same_bits(result[symbol].to_numpy(), function(frame[symbol].to_numpy(), 20))
    table = quorvane.indicators(frame, 20)
    assert table.columns.names == ["symbol", "indicator"]
    assert table.columns.tolist() == [(s, f"{n}_20") for s in frame.columns for n in FUNCTIONS]
    for symbol in frame.columns:
        same_bits(table[symbol].to_numpy(), quorvane.indicators(frame[symbol], 20).to_numpy())


def test_the_bits_do_not_depend_on_the_workers():
    frame = universe(symbols=40, count=2000)
    one = quorvane.indicators(frame, 20, workers=1).to_numpy()
    for workers in (2, 7, 64, None):
        same_bits(quorvane.indicators(frame, 20, workers=workers).to_numpy(), one)


def test_the_symbols_run_at_once_on_the_workers(monkeypatch):
    # each call waits for the other two: only three threads at once get past it
    barrier = threading.Barrier(3, timeout=20)
    library_phasor = _series._EXPORTS["phasor"]

    def meeting(*arguments):
        barrier.wait()
        return library_phasor(*arguments)

    monkeypatch.setitem(_series._EXPORTS, "phasor", meeting)
    rows = [np.empty((1, 60)) for _ in range(3)]
    _series.many([(PRICES[k:k + 60], f"s{k}", rows[k]) for k in range(3)], 10, ("phasor",), "nan", workers=3)
    for k in range(3):
        same_bits(rows[k][0], direct_call("phasor", PRICES[k:k + 60], 10))


def test_renaming_one_wide_results_labels_renames_no_other():
    frame = universe(symbols=3, count=100)
    first = quorvane.indicators(frame, 10)
    labels = list(first.columns)
    first.columns.names = ["renamed", "too"]
    second = quorvane.indicators(frame, 10)
    assert list(second.columns.names) == ["symbol", "indicator"] and list(second.columns) == labels


@pytest.mark.parametrize("allowed, cores, expected", [
    ({0, 1}, 16, 2),  # taskset or a container's cpuset: its two cores, not the machine's sixteen
    (set(range(64)), 64, _series.DEFAULT_WORKERS),  # capped where more measured slower
    (None, 3, 3),  # no sched_getaffinity (Windows, macOS): the machine's cores
])
def test_the_default_workers_are_the_cores_the_process_may_use(monkeypatch, allowed, cores, expected):
    monkeypatch.setattr(os, "cpu_count", lambda: cores)
    if allowed is None:
        monkeypatch.delattr(os, "sched_getaffinity", raising=False)
    else:
        monkeypatch.setattr(os, "sched_getaffinity", lambda pid: allowed, raising=False)
    assert _series._threads(None, tasks=500, prices=5_000_000) == expected
    assert _series._threads(5, tasks=500, prices=5_000_000) == 5  # as asked, whatever the cores


def long_table(frame, seed=3):
    """The frame as one row per symbol and day, rows shuffled, with an index of its own."""
    long = frame.rename_axis("date").reset_index().melt(id_vars="date", var_name="Symbol", value_name="Close")
    long = long.sample(frac=1.0, random_state=seed).sort_values("date", kind="stable")
    return long.set_index(pd.Index(np.arange(len(long))[::-1] * 10, name="row"))


def test_by_computes_each_symbol_and_keeps_the_rows_order_and_index():
    frame = universe(symbols=9, count=300)
    frame.iloc[100, 2] = np.nan
    long = long_table(frame)
    wide = quorvane.indicators(frame, 15)
    for workers in (1, 4):
        table = quorvane.indicators(long, 15, by="Symbol", workers=workers)
        assert table.index.equals(long.index)
        assert list(table.columns) == ["phasor_15", "cycle_period_15", "trend_state_15"]
        for symbol in frame.columns:
            rows = (long["Symbol"] == symbol).to_numpy()
            same_bits(table[rows].to_numpy(), wide[symbol].to_numpy())
    angle = quorvane.phasor(long, 15, by="Symbol")
    assert angle.name == "phasor_15" and angle.index.equals(long.index)
    same_bits(angle.to_numpy(), table["phasor_15"].to_numpy())


def test_by_picks_the_price_column_as_the_command_does():
    frame = universe(symbols=3, count=80)
    long = long_table(frame)
    expected = quorvane.phasor(long, 10, by="Symbol", column="Close").to_numpy()
    cases = {
        "close in another case": long.rename(columns={"Close": "CLOSE"}),
        "the one numeric column": long.rename(columns={"Close": "last"}),
    }
    for case, given in cases.items():
        same_bits(quorvane.phasor(given, 10, by="Symbol").to_numpy(), expected)
    with_volume = long.assign(Volume=1.0, Price=long["Close"]).drop(columns="Close")
    same_bits(quorvane.phasor(with_volume, 10, by="Symbol", column="price").to_numpy(), expected)
    with pytest.raises(ValueError, match=r"no column named 'close', and 2 numeric columns.*column="):
        quorvane.phasor(with_volume, 10, by="Symbol")
    with pytest.raises(ValueError, match=r"no column named 'Open' \(the columns are: 'date', 'Symbol', 'Close'\)"):
        quorvane.phasor(long, 10, by="Symbol", column="Open")
    with pytest.raises(ValueError, match="by: no column named 'ticker'"):
        quorvane.phasor(long, 10, by="ticker")
    with pytest.raises(ValueError, match="several columns are named 'close'"):
        quorvane.phasor(long.assign(close=1.0), 10, by="Symbol")


def test_frames_without_symbols_or_rows():
    long = long_table(universe(symbols=2, count=30))
    for frame, options, shape in ((long.iloc[:0], {"by": "Symbol"}, (0, 3)), (universe().iloc[:, :0], {}, (400, 0)),
                                  (universe().iloc[:0], {}, (0, 36))):
        table = quorvane.indicators(frame, 5, **options)
        assert table.shape == shape and table.index.equals(frame.index)


def test_rows_without_a_symbol_are_nan():
    long = long_table(universe(symbols=2, count=60))
    long.loc[long.index[5], "Symbol"] = None
    table = quorvane.indicators(long, 5, by="Symbol")
    assert table.loc[long.index[5]].isna().all()
    assert table.drop(index=long.index[5]).iloc[-20:].notna().all().all()


def test_a_frame_with_a_close_column_computes_it():
    days = pd.date_range("2021-01-01", periods=200)
    ohlcv = pd.DataFrame({"Open": PRICES[:200] + 1, "High": PRICES[:200] + 2, "Low": PRICES[:200] - 1,
                          "Close": PRICES[:200], "Volume": np.arange(200.0)}, index=days)
    expected = quorvane.indicators(ohlcv["Close"], 20)
    for table in (ohlcv.quorvane.indicators(period=20), quorvane.indicators(ohlcv, 20),
                  ohlcv.quorvane.indicators(period=20, column="close")):
        assert table.index.equals(days) and list(table.columns) == list(expected.columns)
        same_bits(table.to_numpy(), expected.to_numpy())
    same_bits(ohlcv.quorvane.phasor(8).to_numpy(), direct_call("phasor", PRICES[:200], 8))
    same_bits(ohlcv["Close"].quorvane.trend_state(12).to_numpy(), quorvane.trend_state(PRICES[:200], 12))
    # the command's name rules: case, blanks, "_" and "-" aside
    adjusted = ohlcv.rename(columns={"Close": "Adj Close"}).assign(Close=0.0)
    same_bits(quorvane.indicators(adjusted, 20, column="adj_close").to_numpy(), expected.to_numpy())
    with pytest.raises(ValueError, match=r"several columns are named 'close' \('Close', 'close'\)"):
        quorvane.indicators(ohlcv.assign(close=1.0), 20)
    with pytest.raises(TypeError, match="unexpected option 'worker'"):
        ohlcv.quorvane.indicators(20, worker=2)
    # without a close column, each column is a symbol
    wide = ohlcv.drop(columns=["Close", "Volume"])
    assert wide.quorvane.phasor(8).columns.tolist() == ["Open", "High", "Low"]


def shuffled(count, seed):
    return np.random.default_rng(seed).permutation(count)


def test_a_datetime_index_must_rise_unless_told():
    days = pd.date_range("2021-01-01", periods=300)
    rising = pd.Series(PRICES[:300], index=days, name="close")
    expected = quorvane.indicators(rising, 14)
    falling, mixed = rising.iloc[::-1], rising.iloc[shuffled(300, 1)]
    cases = [
        (falling, {}, r"prices: the index falls from 2021-10-27 00:00:00 to 2021-01-01.*newest_first=True"),
        (mixed, {}, r"out of time order \(oldest first\) at position 2 \(2021-01-24 00:00:00, after 2021-07-04 "
                    r"00:00:00 at position 1\); pass sort=True"),
        (mixed, {"newest_first": True}, r"out of time order \(newest first\)"),
        (rising, {"newest_first": True}, r"newest_first=True, but the index rises"),
        (pd.concat([rising.iloc[:10], rising.iloc[9:]]), {}, r"holds 2021-01-10 00:00:00 twice, at positions 9 and 10"),
        (pd.concat([rising.iloc[:10], rising.iloc[9:]]).iloc[shuffled(301, 2)], {"sort": True}, r"2021-01-10.* twice"),
        (rising.set_axis(days.insert(5, pd.NaT)[:300]), {}, r"no time \(NaT\) at position 5"),
        (pd.Series(PRICES[:30]), {"sort": True}, r"sort=True orders by a DatetimeIndex"),
        (PRICES[:30], {"sort": True}, r"sort=True orders by a DatetimeIndex"),
    ]
    for given, options, message in cases:
        with pytest.raises(ValueError, match=message):
            quorvane.indicators(given, 14, **options)
    # told: each computed in time order, the results on the input's rows
    for given, options in ((falling, {"newest_first": True}), (falling, {"sort": True}), (mixed, {"sort": True})):
        table = quorvane.indicators(given, 14, **options)
        assert table.index.equals(given.index)
        same_bits(table.sort_index().to_numpy(), expected.to_numpy())
        same_bits(quorvane.phasor(given, 14, **options).sort_index().to_numpy(), expected["phasor_14"].to_numpy())
    # without a time index, newest_first reverses the values
    same_bits(quorvane.phasor(PRICES[:300][::-1], 14, newest_first=True)[::-1], expected["phasor_14"].to_numpy())
    frame = pd.DataFrame({"A": PRICES[:300], "B": PRICES[300:600]}, index=days)
    wide = quorvane.indicators(frame, 14)
    for order, options in ((slice(None, None, -1), {"newest_first": True}), (shuffled(300, 3), {"sort": True})):
        table = quorvane.indicators(frame.iloc[order], 14, **options)
        same_bits(table.sort_index().to_numpy(), wide.to_numpy())
    with pytest.raises(ValueError, match="the index falls"):
        quorvane.indicators(frame.iloc[::-1], 14)


def test_long_frames_and_multi_indices_are_ordered_per_symbol():
    frame = universe(symbols=4, count=200)
    wide = quorvane.indicators(frame, 12)
    long = frame.rename_axis("date").reset_index().melt(id_vars="date", var_name="symbol", value_name="close")
    on_dates = long.set_index("date")
    shuffled_rows = on_dates.iloc[shuffled(len(long), 4)]
    with pytest.raises(ValueError, match=r"symbol='S0\d': the index is out of time order"):
        quorvane.indicators(shuffled_rows, 12, by="symbol")
    table = quorvane.indicators(shuffled_rows, 12, by="symbol", sort=True)
    series = on_dates.set_index("symbol", append=True)["close"].swaplevel()  # (symbol, date)
    cases = {"by=, sorted": (shuffled_rows, table),
             "(symbol, date) MultiIndex": (series, quorvane.indicators(series, 12)),
             "(date, symbol) MultiIndex": (series.swaplevel(), quorvane.indicators(series.swaplevel(), 12)),
             "shuffled MultiIndex, sorted": (series.iloc[shuffled(len(series), 5)],
                                             quorvane.indicators(series.iloc[shuffled(len(series), 5)], 12, sort=True))}
    for case, (given, result) in cases.items():
        assert result.index.equals(given.index), case
        symbols = given["symbol"] if isinstance(given, pd.DataFrame) else given.index.get_level_values("symbol")
        for symbol in frame.columns:
            rows = result[(symbols == symbol)]
            dates = rows.index if not isinstance(rows.index, pd.MultiIndex) else rows.index.get_level_values("date")
            same_bits(rows.set_axis(dates).sort_index().to_numpy(), wide[symbol].to_numpy())
    with pytest.raises(ValueError, match=r"symbol='S0\d': the index is out of time order"):
        quorvane.indicators(series.iloc[shuffled(len(series), 5)], 12)
    with pytest.raises(ValueError, match="pass column="):
        quorvane.indicators(series.to_frame("last"), 12)


def test_long_frames_whose_symbols_lie_in_runs():
    # each symbol's rows together, as a melt or an export per symbol gives them:
    # read where they lie when every run is in time order, reordered otherwise
    frame = universe(symbols=5, count=120)
    wide = quorvane.indicators(frame, 12)
    runs = frame.rename_axis("date").reset_index().melt(id_vars="date", var_name="symbol", value_name="close")
    runs = runs.set_index("date")
    newest_first = runs.iloc[::-1]
    one_run_backwards = pd.concat([runs.iloc[:120], runs.iloc[120:240][::-1], runs.iloc[240:]])
    split = pd.concat([runs.iloc[:60], runs.iloc[120:], runs.iloc[60:120]])  # S00 in two runs
    cases = {"in time order": (runs, {}), "all newest first": (newest_first, {"newest_first": True}),
             "one run backwards, sorted": (one_run_backwards, {"sort": True}), "a symbol in two runs": (split, {})}
    for case, (given, options) in cases.items():
        table = quorvane.indicators(given, 12, by="symbol", **options)
        assert table.index.equals(given.index), case
        for symbol in frame.columns:
            rows = table[(given["symbol"] == symbol).to_numpy()]
            same_bits(rows.sort_index().to_numpy(), wide[symbol].to_numpy())
    with pytest.raises(ValueError, match=r"symbol='S01': the index falls"):
        quorvane.indicators(one_run_backwards, 12, by="symbol")


@pytest.mark.parametrize("dtype", ["float64", "float32", "int64", "mixed", "Float64"])
@pytest.mark.parametrize("longest_one_pass", [1_000_000, 5])
def test_wide_frames_of_each_kind_give_each_symbols_bits(monkeypatch, dtype, longest_one_pass):
    # one pass of the stream library, or the three exports past its longest period
    monkeypatch.setattr(_series, "STREAM_MAX_PERIOD", longest_one_pass)
    frame = universe(symbols=9, count=500) * 10
    if dtype == "mixed":
        frame = frame.astype({"S01": np.int32, "S02": np.float32})
    else:
        frame = frame.astype(dtype)
    if dtype in ("float64", "float32", "Float64"):
        frame.iloc[[40, 41], 2] = np.nan
        frame.iloc[300, 5] = -np.inf
    table = quorvane.indicators(frame, 10, workers=3)
    for symbol in frame.columns:
        values = frame[symbol].to_numpy(dtype=np.float64, na_value=np.nan)
        for name in FUNCTIONS:
            same_bits(table[(symbol, f"{name}_10")].to_numpy(), FUNCTIONS[name](values if dtype != "int64"
                                                                             else frame[symbol].to_numpy(), 10))
    if dtype not in ("mixed", "Float64"):  # the same symbols as a long table, one row per symbol and day, shuffled
        long = frame.rename_axis("date").reset_index().melt(id_vars="date", var_name="symbol", value_name="close")
        long = long.sample(frac=1.0, random_state=2).set_index("date")
        assert long["close"].dtype == frame.dtypes.iloc[0]
        rows = quorvane.indicators(long, 10, by="symbol", sort=True, workers=3)
        for symbol in frame.columns:
            mine = rows[(long["symbol"] == symbol).to_numpy()].sort_index()
            same_bits(mine.to_numpy(), table[symbol].to_numpy())


def test_the_functions_pickle_by_name():
    for function in (*FUNCTIONS.values(), quorvane.indicators):
        assert pickle.loads(pickle.dumps(function)) is function
    # and a fresh interpreter unpickles them by loading the library itself
    payload = pickle.dumps((quorvane.indicators, PRICES[:100]))
    run = subprocess.run([sys.executable, "-c", "import pickle, sys; f, p = pickle.load(sys.stdin.buffer); "
                          "sys.stdout.buffer.write(f(p, 10).to_numpy().tobytes())"],
                         input=payload, capture_output=True, env=child_environment())
    assert run.returncode == 0, run.stderr.decode()
    assert run.stdout == quorvane.indicators(PRICES[:100], 10).to_numpy().tobytes()


# ---- the library, the version, the documentation ---------------------------

def test_the_library_is_looked_up_in_order(tmp_path):
    package = tmp_path / "site" / "quorvane"
    package.mkdir(parents=True)
    found = _library.candidates(package, {"QUORVANE_LIBRARY": "/x/libQuorvane.so"}, lambda name: "libQuorvane.so.0")
    assert found == [("beside the package", str(package / _library.LIBRARY_NAME)),
                     ("QUORVANE_LIBRARY", "/x/libQuorvane.so"), ("installed", "libQuorvane.so.0")]
    assert _library.candidates(package, {}, lambda name: None) == found[:1]
    checkout = tmp_path / "repo"
    (checkout / "python" / "quorvane").mkdir(parents=True)
    (checkout / "CMakeLists.txt").write_text("project(Quorvane VERSION 1.2.3)\n")
    trees = [how for how, _ in _library.candidates(checkout / "python" / "quorvane", {}, lambda name: None)]
    assert trees == ["beside the package"] + ["build tree"] * (1 if _library.WINDOWS else 2)


def test_a_named_library_that_is_not_there_is_an_import_error(tmp_path):
    missing = tmp_path / "nowhere" / _library.LIBRARY_NAME
    run = subprocess.run([sys.executable, "-c", "import quorvane"], capture_output=True, text=True,
                         env=child_environment(QUORVANE_LIBRARY=str(missing)), cwd=tmp_path)
    beside = Path(quorvane.__file__).parent / _library.LIBRARY_NAME
    if beside.is_file():  # an installed package finds its own first
        assert run.returncode == 0, run.stderr
    else:
        assert run.returncode == 1
        assert f"QUORVANE_LIBRARY names {missing}, which is not a file" in run.stderr


def test_one_version_number():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert re.search(r"project\(Quorvane VERSION (\S+)", cmake).group(1) == quorvane.__version__


@pytest.mark.parametrize("module, examples", [
    ("quorvane", 10), ("quorvane._functions", 20), ("quorvane._frames", 0), ("quorvane._library", 0),
    ("quorvane._series", 0), ("quorvane._stream", 0), ("quorvane._version", 0), ("quorvane._prices", 3),
])
def test_the_examples_in_the_docstrings_run(module, examples):
    __import__(module)
    result = doctest.testmod(sys.modules[module], optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0
    assert result.attempted >= examples


def test_every_public_function_documents_its_parameters_and_results():
    for function in (*FUNCTIONS.values(), quorvane.indicators):
        doc = function.__doc__
        for section in ("Parameters", "Returns", "Raises", "Examples", "period + 1", "missing", "float64",
                        "workers", ">>> "):
            assert section in doc, (function.__name__, section)
    page = quorvane.__doc__
    for topic in ("Warm-up", "Missing values", "Many symbols", "accessor", "QUORVANE_LIBRARY", ">>> "):
        assert topic in page, topic
