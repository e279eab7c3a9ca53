"""The chart: the CSV file read by the command's rules, the package's values,
a long series reduced to the chart's width, and its errors in one line."""
import os
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quorvane
from quorvane import chart

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "examples" / "sample-prices.csv"


def child_environment():
    path = [str(Path(quorvane.__file__).resolve().parents[1])] + [p for p in [os.environ.get("PYTHONPATH")] if p]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(path))


def run_chart(*arguments, cwd=None):
    return subprocess.run([sys.executable, "-m", "quorvane", "chart", *map(str, arguments)], capture_output=True,
                          text=True, env=child_environment(), cwd=cwd)


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", header[16:24])


def test_the_chart_reads_through_read_prices_with_the_commands_flags(tmp_path):
    path = tmp_path / "prices.csv"
    path.write_text("Symbol;Datum;Schluss\nBBB;02.01.2024;1.234,5\nAAA;02.01.2024;10,5\nAAA;01.01.2024;9,5\n")
    options = {"column": "schluss", "by": "Symbol", "sort": True, "thousands": "."}
    series, name = chart.read(str(path), options)
    expected = quorvane.read_prices(path, **options)
    assert name == "Schluss" and list(series) == ["AAA", "BBB"]
    for symbol, prices in series.items():
        rows = expected[expected["Symbol"] == symbol]["Schluss"]
        assert prices.index.equals(rows.index) and prices.tolist() == rows.tolist()
    assert series["AAA"].tolist() == [9.5, 10.5] and series["BBB"].tolist() == [1234.5]


def test_newest_first_gives_the_series_oldest_first(tmp_path):
    newest = tmp_path / "newest.csv"
    pd.read_csv(SAMPLE).iloc[::-1].to_csv(newest, index=False)
    a, _ = chart.read(str(SAMPLE), {})
    b, _ = chart.read(str(newest), {"newest_first": True})
    assert a[""].index.equals(b[""].index) and a[""].to_numpy().tobytes() == b[""].to_numpy().tobytes()


def test_the_envelope_keeps_each_bins_extremes_in_order():
    rng = np.random.default_rng(5)
    values = rng.normal(size=10_007)
    values[370:407] = np.nan  # one whole bin of 37
    x = np.arange(values.size) * 2.0
    xs, points = chart._envelope(x, values, 37)
    bins = -(-values.size // 37)
    assert points.size == xs.size == 2 * bins
    for k in range(bins):
        part = values[k * 37:(k + 1) * 37]
        if np.isnan(part).all():
            assert np.isnan(points[2 * k:2 * k + 2]).all()
            continue
        assert sorted(points[2 * k:2 * k + 2]) == [np.nanmin(part), np.nanmax(part)]
        assert xs[2 * k] <= xs[2 * k + 1]
        assert values[int(xs[2 * k] / 2)] == points[2 * k]
    assert chart._envelope(x, values, None)[1] is values


def test_a_wrap_of_the_angle_is_a_gap():
    x = np.arange(6.0)
    xs, angle = chart._angle_gaps(x, np.array([120.0, 170.0, 179.0, -175.0, -100.0, -100.0]))
    assert np.isnan(angle[3]) and angle[[0, 1, 2, 4, 5, 6]].tolist() == [120, 170, 179, -175, -100, -100]
    assert xs.size == angle.size == 7


def test_the_trend_shading_is_the_share_of_each_bin():
    trend = np.array([np.nan, np.nan, 1.0, 1.0, 0.0, -1.0, -1.0, -1.0, -1.0])
    x, up, down = chart._trend_shares(np.arange(9), trend, 3)
    assert x.tolist() == [0, 3, 6]
    assert up.tolist() == [1.0, 1 / 3, 0.0] and down.tolist() == [0.0, 1 / 3, 1.0]


def test_the_chart_is_a_png_of_the_asked_size(tmp_path):
    for arguments in ([], ["--last", "250"], ["--start", "2019-06-01", "--end", "2021-12-31"]):
        output = tmp_path / "chart.png"
        run = run_chart(SAMPLE, "-o", output, "--size", "900x700", *arguments)
        assert run.returncode == 0, run.stderr
        assert png_size(output) == (900, 700)
        output.unlink()


def test_the_stretch_is_chosen_after_the_computation():
    table = chart._table(chart.read(str(SAMPLE), {})[0][""], 20)
    last = chart._stretch(table, last=250)
    assert len(last) == 250 and last.notna().all().all()  # no warm-up at its start
    window = chart._stretch(table, start="2020-01-01", end="2020-01-31")
    assert window.index.min() >= pd.Timestamp("2020-01-01") and window.index.max() <= pd.Timestamp("2020-01-31")


@pytest.mark.parametrize("content, arguments, message", [
    ("date,close\n2020-01-01,oops\n", [], ':2: column 2 ("close"): "oops" is not a number'),
    ("date,close\n2020-01-01,1\n", ["--column", "Open"], 'no column named "Open" (the columns are: date, close)'),
    ("date,close\n2020-01-01,1\n", ["--start", "2030-01-01"], "no rows in the stretch asked for"),
    ("bar,close\na,1\nb,2\n", ["--start", "soon"], "they are row numbers"),
    ("", [], "input.csv: is empty"),
    ("2024-01-02,1\n", ["--no-header"], "--no-header needs --column N"),
    ("date,close\n2020-01-02,1\n2020-01-01,2\n", [], "the dates run backwards, newest first: say so with --newest-first"),
])
def test_errors_are_one_line_and_status_1(tmp_path, capsys, content, arguments, message):
    from quorvane.__main__ import main

    path = tmp_path / "input.csv"
    path.write_text(content)
    output = tmp_path / "chart.png"
    assert main(["chart", str(path), "-o", str(output), *arguments]) == 1
    error = capsys.readouterr().err
    assert error.count("\n") == 1 and error.startswith("quorvane: ") and "quorvane: quorvane:" not in error
    assert message in error
    assert not output.exists()


def test_an_unwritable_output_is_one_line(tmp_path):
    run = run_chart(SAMPLE, "-o", tmp_path / "missing-folder" / "chart.png")
    assert run.returncode == 1
    assert run.stderr == f"quorvane: {tmp_path / 'missing-folder' / 'chart.png'}: cannot be written: " \
                         "No such file or directory\n"  # and no traceback


def test_the_png_goes_to_standard_output_whole(tmp_path):
    run = subprocess.run([sys.executable, "-m", "quorvane", "chart", "-", "-o", "-", "--size", "300x200"],
                         input=SAMPLE.read_bytes(), capture_output=True, env=child_environment(), cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout[:8] == b"\x89PNG\r\n\x1a\n" and run.stdout[-8:-4] == b"IEND"
    assert list(tmp_path.iterdir()) == []  # nothing left beside it


def test_a_failed_chart_leaves_the_old_output_as_it_was(tmp_path):
    output = tmp_path / "chart.png"
    output.write_bytes(b"the previous chart")
    bad = tmp_path / "bad.csv"
    bad.write_text("date,close\n2020-01-01,1\n")
    run = run_chart(bad, "-o", output, "--start", "2030-01-01")
    assert run.returncode == 1 and output.read_bytes() == b"the previous chart"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bad.csv", "chart.png"]


def test_the_png_has_the_permissions_of_a_file_written_in_place(tmp_path):
    """A new chart follows the umask, as `>` would; a replaced one keeps the old file's mode."""
    new = tmp_path / "new.png"
    run = subprocess.run(["sh", "-c", 'umask 027 && exec "$@"', "sh", sys.executable, "-m", "quorvane", "chart",
                          str(SAMPLE), "-o", str(new), "--last", "100"],
                         capture_output=True, text=True, env=child_environment())
    assert run.returncode == 0, run.stderr
    assert new.stat().st_mode & 0o7777 == 0o640
    kept = tmp_path / "kept.png"
    kept.write_bytes(b"the previous chart")
    kept.chmod(0o604)
    assert run_chart(SAMPLE, "-o", kept, "--last", "100").returncode == 0
    assert kept.stat().st_mode & 0o7777 == 0o604 and png_size(kept)[0] > 0
