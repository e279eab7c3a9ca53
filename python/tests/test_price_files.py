"""The corpus of price files (tests/price-files, one case a file, with its
expected prices or error) read by read_prices and by the chart, as the
command reads it: the same prices in time order, the same dates and symbols,
and the same refusals, naming the same line, column, earlier line and flag."""
import json
import math
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quorvane

ROOT = Path(__file__).resolve().parents[2]
CORPUS = ROOT / "tests" / "price-files"
# The corpus, and the kinds of files analysts download (kinds/), the same format.
CASES = [dict(case, file=f"{folder}{case['file']}", name=f"{folder}{case['name']}")
         for folder in ("", "kinds/")
         for case in json.loads((CORPUS / folder / "manifest.json").read_text(encoding="utf-8"))["cases"]]

# The command's flags as read_prices' arguments
SWITCHES = {"--sort": "sort", "--newest-first": "newest_first", "--strict": "strict"}
VALUED = {"--column": "column", "--by": "by", "--thousands": "thousands", "--date-format": "date_format",
          "--delimiter": "delimiter", "--skip-rows": "skip_rows"}
# How read_prices names what settles a case
ARGUMENTS = {"--thousands": "thousands=", "--sort": "sort=True", "--newest-first": "newest_first=True",
             "--date-format": "date_format=", "--no-header": "header=False", "--by": "by=", "--column": "column=",
             "--strict": "strict=True", "--skip-rows 1": "skip_rows=1"}


def arguments(flags):
    options, words = {}, list(flags)
    while words:
        flag = words.pop(0)
        if flag in SWITCHES:
            options[SWITCHES[flag]] = True
        elif flag == "--no-header":
            options["header"] = False
        else:
            options[VALUED[flag]] = words.pop(0)
    if options.get("header") is False and "column" in options:
        options["column"] = int(options["column"])
    if "skip_rows" in options:
        options["skip_rows"] = int(options["skip_rows"])
    return options


def expected_prices(case):
    return [math.nan if text is None else float(text) for text in case["prices"]]


def check_message(message, error, names):
    if error["line"] is not None:
        assert f":{error['line']}:" in message, message
    if error["column"] is not None:
        assert f"column {error['column']}" in message, message
    if error.get("before_line") is not None:
        assert f"line {error['before_line']}" in message, message
    if error["flag"] is not None:
        assert names[error["flag"]] in message, message


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_read_prices_reads_the_corpus_as_the_command_does(case):
    options = arguments(case["flags"])
    path = CORPUS / case["file"]
    if "error" in case:
        with pytest.raises(ValueError) as caught:
            quorvane.read_prices(path, **options)
        check_message(str(caught.value), case["error"], ARGUMENTS)
        assert str(caught.value).startswith(str(path)), caught.value
        assert caught.value.kind == case["error"]["kind"]
        if case["error"]["kind"] == "not-text":  # the words of the shared table
            assert case["error"]["text"] in str(caught.value)
        return
    result = quorvane.read_prices(path, **options)
    prices = result if isinstance(result, pd.Series) else result[case["column"]]
    assert prices.name == case["column"] and prices.dtype == np.float64
    np.testing.assert_array_equal(prices.to_numpy(), expected_prices(case))  # the nearest doubles, exactly
    if case["dates"] is None:
        assert isinstance(prices.index, pd.RangeIndex)
    else:
        assert isinstance(prices.index, pd.DatetimeIndex)
        assert list(prices.index) == [pd.Timestamp(text) for text in case["dates"]]
    if "symbols" in case:
        assert isinstance(result, pd.DataFrame)
        assert result.iloc[:, 0].tolist() == case["symbols"]


# How the chart (the command's flags) names what settles a case
FLAGS = {flag: flag for flag in ("--thousands", "--sort", "--newest-first", "--date-format", "--no-header", "--by",
                                  "--column", "--strict", "--skip-rows 1")}


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_the_chart_reads_the_corpus_as_the_command_does(case, tmp_path, capsys):
    from quorvane.__main__ import main

    output = tmp_path / "chart.png"
    status = main(["chart", str(CORPUS / case["file"]), *case["flags"], "-o", str(output), "--period", "2",
                   "--size", "400x300"])
    error = capsys.readouterr().err
    if "error" in case:
        assert status == 1 and not output.exists()
        assert error.startswith(f"quorvane: {CORPUS / case['file']}") and error.count("\n") == 1, error
        check_message(error, case["error"], FLAGS)
        return
    assert status == 0, error
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
