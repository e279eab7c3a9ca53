"""The Python module: the library's bits, the warm-up, pandas, errors and the chart."""
import ctypes
import os
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import quorvane
from quorvane import _library

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "examples" / "sample-prices.csv"


def random_walk(count, seed=7):
    rng = np.random.default_rng(seed)
    return (100.0 + np.cumsum(rng.uniform(-1.0, 1.0, count))).astype(np.float32)


def direct_call(name, prices, period):
    """The library called straight through ctypes, without the module."""
    library = ctypes.CDLL(str(next(p for p in _library.candidates() if p.is_file())))
    output = np.full(prices.size, np.nan, dtype=np.float32)
    pointer = ctypes.POINTER(ctypes.c_float)
    getattr(library, name)(prices.ctypes.data_as(pointer), ctypes.c_int32(period), ctypes.c_int32(prices.size),
                           output.ctypes.data_as(pointer))
    return output


@pytest.mark.parametrize("function, export", [
    (quorvane.phasor, "PhasorIndicator"),
    (quorvane.cycle_period, "CyclePeriods"),
    (quorvane.trend_state, "TrendState"),
])
@pytest.mark.parametrize("period", [3, 20, 64])
def test_the_same_bits_as_a_direct_call(function, export, period):
    prices = random_walk(3000)
    expected = direct_call(export, prices, period)
    for given in (prices, prices.astype(np.float64), prices.tolist()):
        actual = function(given, period=period)
        assert actual.dtype == np.float32
        assert actual.tobytes() == expected.tobytes()


def test_indicators_gives_all_three():
    prices = random_walk(500)
    result = quorvane.indicators(prices, period=14)
    assert result.phasor.tobytes() == quorvane.phasor(prices, 14).tobytes()
    assert result.cycle_period.tobytes() == quorvane.cycle_period(prices, 14).tobytes()
    assert result.trend_state.tobytes() == quorvane.trend_state(prices, 14).tobytes()


def test_warm_up_is_nan_and_the_rest_finite():
    prices = random_walk(200)
    for values in quorvane.indicators(prices, period=20):
        assert np.isnan(values[:21]).all()
        assert np.isfinite(values[21:]).all()
    assert set(np.unique(quorvane.trend_state(prices)[21:])) <= {-1.0, 0.0, 1.0}


def test_a_series_keeps_its_index():
    pandas = pytest.importorskip("pandas")
    prices = pandas.Series(random_walk(120), index=pandas.date_range("2024-01-01", periods=120, freq="B"))
    result = quorvane.phasor(prices, period=10)
    assert isinstance(result, pandas.Series)
    assert result.index.equals(prices.index)
    assert result.to_numpy().tobytes() == quorvane.phasor(prices.to_numpy(), 10).tobytes()
    assert quorvane.indicators(prices, 10).trend_state.index.equals(prices.index)


@pytest.mark.parametrize("prices, period, error, message", [
    ([1.0, 2.0], 2.5, TypeError, "period must be an integer"),
    ([1.0, 2.0], "20", TypeError, "period must be an integer"),
    ([1.0, 2.0], True, TypeError, "period must be an integer"),
    ([1.0, 2.0], 2**31, ValueError, "32-bit"),
    ([[1.0, 2.0], [3.0, 4.0]], 20, ValueError, "one-dimensional"),
    (["a", "b"], 20, TypeError, "real numbers"),
    ([1 + 2j], 20, TypeError, "real numbers"),
])
def test_bad_arguments_are_refused_clearly(prices, period, error, message):
    with pytest.raises(error, match=message):
        quorvane.phasor(prices, period=period)


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", header[16:24])


def test_the_chart_command_writes_a_png_of_the_asked_size(tmp_path):
    output = tmp_path / "chart.png"
    run = subprocess.run([sys.executable, "-m", "quorvane", "chart", str(SAMPLE), "-o", str(output),
                          "--size", "900x700", "--period", "20"], capture_output=True, text=True,
                         env=dict(os.environ))
    assert run.returncode == 0, run.stderr
    assert png_size(output) == (900, 700)


def test_the_chart_command_reports_bad_input(tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("date,close\n2020-01-01,oops\n")
    run = subprocess.run([sys.executable, "-m", "quorvane", "chart", str(bad), "-o", str(tmp_path / "x.png")],
                         capture_output=True, text=True, env=dict(os.environ))
    assert run.returncode == 1
    assert '"oops" is not a number' in run.stderr
    assert not (tmp_path / "x.png").exists()
