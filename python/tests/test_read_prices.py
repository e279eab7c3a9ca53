"""read_prices beyond the corpus of price files: the kinds of input it takes,
the arguments the command has no flag for (decimal_comma=False, a column by
its number), what it returns, and the command's messages with read_prices'
arguments in them."""
import gzip
import io
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quorvane

SEMICOLONS = "Date;Close\n2024-01-02;1.240\n2024-01-03;2.500\n"


@pytest.mark.parametrize("given, name", [
    (lambda path: str(path), "prices.csv"),
    (lambda path: path, "prices.csv"),
    (lambda path: open(path, "rb"), "prices.csv"),
    (lambda path: io.BytesIO(path.read_bytes()), "<buffer>"),
    (lambda path: io.StringIO(path.read_text()), "<buffer>"),
    (lambda path: io.BytesIO(gzip.compress(path.read_bytes())), "<buffer>"),
])
def test_paths_and_file_objects_alike(tmp_path, given, name):
    path = tmp_path / "prices.csv"
    path.write_text("\n\nDate,Close\n2024-01-02,1.5\n\n2024-01-01,oops\n")  # blank lines count as lines
    source = given(path)
    with pytest.raises(quorvane.PriceFileError) as caught:
        quorvane.read_prices(source)
    assert str(caught.value).endswith(f'{name}:6: column 2 ("Close"): "oops" is not a number')
    assert (caught.value.line, caught.value.column, caught.value.kind) == (6, 2, "not-a-number")
    if hasattr(source, "close"):
        source.close()


@pytest.mark.parametrize("text, options, expected", [
    (SEMICOLONS, {"decimal_comma": False}, [1.24, 2.5]),
    (SEMICOLONS.replace(".", ","), {"decimal_comma": True}, [1.24, 2.5]),
    (SEMICOLONS, {"thousands": "."}, [1240.0, 2500.0]),
    (SEMICOLONS, {"thousands": "space", "decimal_comma": False}, [1.24, 2.5]),
    ("Date\tOpen\tClose\n2024-01-02\t1\t0.1\n", {"column": 3}, [0.1]),
    ("Date|Close,Adj\n2024-01-02|7\n", {"delimiter": "|", "column": "close,adj"}, [7.0]),
    ("2024-01-02,9,0.3\n2024-01-03,9,0.7\n", {"header": False, "column": 3}, [0.3, 0.7]),
])
def test_the_arguments_without_a_flag_of_the_command(text, options, expected):
    prices = quorvane.read_prices(io.StringIO(text), **options)
    assert prices.dtype == np.float64 and prices.tolist() == expected  # the nearest doubles of the decimals
    assert isinstance(prices.index, pd.DatetimeIndex) and prices.index.is_monotonic_increasing


@pytest.mark.parametrize("text, options, error, message", [
    (SEMICOLONS, {"decimal_comma": True}, ValueError, r'"1.240" could be read two ways.*thousands='),
    ("Date,Close\n2024-01-02,1\n", {"decimal_comma": True}, ValueError, "comma-separated"),
    (SEMICOLONS, {"thousands": "x"}, ValueError, "thousands must be one of"),
    ("Date,Close\n2024-01-02,1\n", {"delimiter": ";;"}, ValueError, "delimiter must be one character"),
    ("a,b\n1,2\n", {"header": False}, ValueError, r"say which holds the price with column=N"),
    ("a,b\n1,2\n", {"header": False, "column": "b"}, ValueError, "column must be the price column's number"),
    ("Date,Close\n2024-01-02,1\n", {"column": 3}, ValueError, r"no column 3 \(the header has 2\)"),
    ("bar,close\na,1\n", {"sort": True}, ValueError, "sort=True, but the file has no date column"),
    ("Date,Close\n", {}, ValueError, "a header and no rows of prices"),
    ("Date,Close\n2024-01-02,1\n", {"by": "Symbol"}, ValueError, r'by=: no column named "Symbol"'),
    ("Date,Close\n2024-01-02,1\n", {"date_format": "%d.%m.%Y"}, ValueError,
     r'<buffer>:2: column 1 \("Date"\): "2024-01-02" is not a date of the form date_format="%d.%m.%Y"'),
    ("Note,Close\n2024-01-02,1\n", {"date_format": "%d.%m.%Y"}, ValueError,
     r'<buffer>:2: date_format="%d.%m.%Y": no column before the price starts with a date of that form'),
])
def test_arguments_that_cannot_be_honoured_are_refused(text, options, error, message):
    with pytest.raises(error, match=message):
        quorvane.read_prices(io.StringIO(text), **options)


def test_what_comes_back():
    frame = quorvane.read_prices(io.StringIO("Ticker,Day,Last\nB,2024-01-02,2\nA,2024-01-01,1\nA,2024-01-02,3\n"),
                                 by="ticker", column="last", sort=True)
    assert list(frame.columns) == ["Ticker", "Last"] and frame.index.name == "Day"
    assert frame["Ticker"].tolist() == ["A", "B", "A"] and frame["Last"].tolist() == [1.0, 2.0, 3.0]
    undated = quorvane.read_prices(io.StringIO("bar,close\nx,1\ny,2\n"), newest_first=True)
    assert undated.index.equals(pd.RangeIndex(2)) and undated.tolist() == [2.0, 1.0]
    with pytest.raises(TypeError, match="a path or a file object"):
        quorvane.read_prices(42)
    with pytest.raises(quorvane.PriceFileError, match=r"nowhere\.csv: cannot be read: No such file"):
        quorvane.read_prices(Path("nowhere.csv"))
    with pytest.raises(quorvane.PriceFileError, match="the gzip file ends before its data does"):
        quorvane.read_prices(io.BytesIO(gzip.compress(b"Date,Close\n2024-01-02,1\n")[:-6]))


def test_the_computed_series_of_a_read_file_in_time_order(tmp_path):
    path = tmp_path / "newest.csv"
    rows = pd.date_range("2024-01-01", periods=120)
    texts = [f"{price:.4f}" for price in 100 + np.sin(np.arange(120) / 4)]
    closes = np.array([float(text) for text in texts])  # the nearest doubles of the decimals
    lines = [f"{day:%d.%m.%Y};" + text.replace(".", ",") for day, text in zip(rows, texts)]
    path.write_text("Datum;Schluss\n" + "\n".join(reversed(lines)) + "\n")
    prices = quorvane.read_prices(path, newest_first=True)
    assert prices.name == "Schluss" and prices.index.equals(pd.DatetimeIndex(rows, name="Datum"))
    np.testing.assert_array_equal(prices.to_numpy(), closes)
    table = quorvane.indicators(prices, 10)
    np.testing.assert_array_equal(table.to_numpy(), quorvane.indicators(closes, 10).to_numpy())


@pytest.mark.parametrize("dates, error", [
    (["2024-02-28", "2024-02-29", "2024-03-01"], None),
    (["2023-02-28", "2023-02-29"], ":3: column 1"),
    (["2000-02-29", "2100-02-28", "2100-02-29"], ":4: column 1"),
    (["2024-01-01 23:59", "2024-01-02 24:00"], ":3: column 1"),
    (["2024-01-01 09:30:59", "2024-01-01 09:30:60"], ":3: column 1"),
    (["31.12.2024", "01.01.2025"], None),
    (["12/30/2024", "12/31/2024"], None),
    (["20241230", "20241231", "20241232"], ":4: column 1"),
])
def test_dates_that_do_not_exist_are_refused(dates, error):
    text = "Date,Close\n" + "".join(f"{date},{k}\n" for k, date in enumerate(dates))
    if error:
        with pytest.raises(quorvane.PriceFileError, match=error + r' \("Date"\): ".*" is not a date'):
            quorvane.read_prices(io.StringIO(text))
        return
    prices = quorvane.read_prices(io.StringIO(text))
    assert list(prices.index) == [pd.Timestamp(pd.to_datetime(date, dayfirst="." in date)) for date in dates]


@pytest.mark.parametrize("name, wanted, same", [
    ("Adj_Close", "adj close", True), ("adj-close", "ADJ_CLOSE", True), ("  Close\t", "close", True),
    ("_close", "close", False), ("Close ", "close_", False), ("CLOSÉ", "closé", False), ("Clos e", "close", False),
])
def test_column_names_are_compared_as_the_command_compares_them(name, wanted, same):
    text = f"Date,{name}\n2024-01-02,1\n"
    if same:
        assert quorvane.read_prices(io.StringIO(text), column=wanted).name == name.strip()
        assert quorvane.indicators(pd.DataFrame({name: [1.0, 2.0]}), 2, column=wanted).shape == (2, 3)
    else:
        with pytest.raises(ValueError, match="no column named"):
            quorvane.read_prices(io.StringIO(text), column=wanted)


def long_file(ending, extra=""):
    days = pd.date_range("2000-01-01", periods=4000)
    lines = ["Date ; Close"] + [f"{day:%Y-%m-%d};{k % 97},{k % 10}5" for k, day in enumerate(days)]
    lines[50:50] = ["", "   ", "\t"]  # blank lines, which count as lines
    lines[3000] = " " + lines[3000] + " "
    return (ending.join(lines) + ending + extra).encode()


@pytest.mark.parametrize("ending, extra, message", [
    ("\n", "", None), ("\r\n", "", None),
    ("\n", "2030-01-01;1,5;7\n", r":4005: column 3: has 3 fields, but the header has 2"),
    ("\r\n", "2030-01-01\r\n", r":4005: has 1 field, but the price is column 2"),
    ("\n", "2030-01-01;1.240\n", r':4005: column 2 \("Close"\): "1.240" could be read two ways'),
])
def test_a_long_file_in_pieces(ending, extra, message):
    data = long_file(ending, extra)
    assert len(data) > 1 << 16  # more than one of the reader's pieces
    if message is None:
        prices = quorvane.read_prices(io.BytesIO(data))
        assert prices.name == "Close" and len(prices) == 4000
        assert prices.index.equals(pd.DatetimeIndex(pd.date_range("2000-01-01", periods=4000), name="Date"))
        return
    with pytest.raises(quorvane.PriceFileError, match=message):
        quorvane.read_prices(io.BytesIO(data))


# Rules the command follows that the corpus does not show, each found by
# reading random files with both: which files are read, and which refusal
# of several comes first (the command reads row by row and stops at the
# first row it refuses; what only the end of the file decides comes last).
ROW_RULES = [
    ("either decimal mark, row by row", "Date;Close\n2024-01-01;1,5\n2024-01-02;2.25\n", {}, [1.5, 2.25]),
    ("1.240 settled by a later 1.25", "Date;Close\n2024-01-01;1.240\n2024-01-02;1.25\n", {}, [1.24, 1.25]),
    ("01/01 reads one way", "Date,Close\n01/01/2024,1\n", {}, [1.0]),
    ("1.240 after a decimal comma", "Date;Close\n2024-01-01;1,5\n2024-01-02;1.240\n2024-01-03;oops\n", {},
     r':3: column 2 \("Close"\): "1.240" could be read two ways'),
    ("the first slashed date that reads two ways", "Date,Close\n01/01/2024,1\n02/01/2024,2\n", {},
     r':3: column 1 \("Date"\): "02/01/2024" could be read two ways'),
    ("a price before a later row's field count", "Date,Close\n2024-01-01,1\n2024-01-02,x\n2024-01-03,1,5\n", {},
     r':3: column 2 \("Close"\): "x" is not a number'),
    ("the price before the order on one row", "Date,Close\n2024-01-02,1\n2024-01-03,2\n2024-01-01,x\n", {},
     r':4: column 2 \("Close"\): "x" is not a number'),
    ("a row before what the end decides", "Date,Close\n2024-01-03,1\n2024-01-02,2\n2024-01-01,x\n", {},
     r':4: column 2 \("Close"\): "x" is not a number'),
    ("an unsettled mark before the dates' way", "Date;Close\n2024-01-03;1\n2024-01-02;2\n2024-01-01;1,240\n", {},
     r':4: column 2 \("Close"\): "1,240" could be read two ways'),
    ("the first step gives the way", "Date,Close\n2024-01-01,1\n2024-01-03,2\n2024-01-02,3\n", {"newest_first": True},
     r':4: column 1 \("Date"\): 2024-01-02 is out of order: line 3 before it has 2024-01-03.*with sort=True'),
    ("sort and newest first", "Date,Close\n2024-01-01,1\n", {"sort": True, "newest_first": True},
     "cannot take newest_first=True"),
    ("a comma is no decimal mark in a comma file", "Time,Price\n2024/01/17,\"1,5\"\n", {},
     r"no column named \"close\", and 0 numeric columns"),
]


@pytest.mark.parametrize("case, text, options, expected", ROW_RULES, ids=[case[0] for case in ROW_RULES])
def test_the_commands_row_by_row_rules(case, text, options, expected):
    if isinstance(expected, list):
        assert quorvane.read_prices(io.StringIO(text), **options).tolist() == expected
        return
    with pytest.raises(ValueError, match=expected):
        quorvane.read_prices(io.StringIO(text), **options)
