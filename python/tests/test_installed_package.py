"""The package as an analyst installs it: `pip install .` into a fresh virtual
environment, and a wheel built with `python3 -m build`, each imported away from
the checkout. The repository is copied first, so that the builds leave the
checkout as it was."""
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

import quorvane

ROOT = Path(__file__).resolve().parents[2]
TESTS = Path(__file__).resolve().parent


def run(arguments, **options):
    done = subprocess.run([str(a) for a in arguments], capture_output=True, text=True, **options)
    assert done.returncode == 0, f"{' '.join(map(str, arguments))}\n{done.stdout}\n{done.stderr}"
    return done.stdout


@pytest.fixture(scope="module")
def workplace(tmp_path_factory):
    place = tmp_path_factory.mktemp("package")
    shutil.copytree(ROOT, place / "source", ignore=shutil.ignore_patterns(
        ".git", "build", "out", "__pycache__", "*.egg-info"))
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "QUORVANE_LIBRARY")}
    environment["QUORVANE_CMAKE_BUILD_DIR"] = str(place / "cmake")  # one library build for both
    return place, environment


def virtual_environment(path, environment):
    run([sys.executable, "-m", "venv", "--system-site-packages", path], env=environment)
    return path / "bin" / "python"


CHECK = ("import io, json, quorvane, quorvane._series as s, quorvane._stream as t, quorvane._rules as r, "
         "quorvane._prices as p, quorvane._stream_layout as l; "
         "prices = [float(x % 17) for x in range(300)]; "
         "pushed = quorvane.Stream(12).push_many(prices); "
         "read = quorvane.read_prices(io.StringIO('Date,Close\\n2024-03-01,$1.5\\n')).tolist(); "
         "print(json.dumps([quorvane.__file__, s.LIBRARY_PATH, t.LIBRARY_PATH, str(r.TABLE_PATH), str(l.LAYOUT_PATH), "
         "quorvane.__version__, "
         "quorvane.indicators(prices, 12).to_numpy().tobytes().hex(), pushed.phasor.tobytes().hex(), "
         "p.LIBRARY_PATH, read]))")


def check_installed(python, environment, cwd, venv):
    import json

    package, library, stream, rules, layout, version, values, pushed, reader, read = json.loads(
        run([python, "-c", CHECK], env=environment, cwd=cwd))
    assert Path(reader).resolve().parent == Path(package).resolve().parent  # the price reader too
    assert read == [1.5]
    assert Path(package).resolve().is_relative_to(venv.resolve())
    assert Path(library).resolve().parent == Path(package).resolve().parent  # beside the package
    assert Path(stream).resolve().parent == Path(package).resolve().parent
    assert Path(rules).resolve().parent == Path(package).resolve().parent  # the rules the package carries
    assert Path(layout).resolve().parent == Path(package).resolve().parent  # and the stream layout
    assert version == quorvane.__version__
    prices = [float(x % 17) for x in range(300)]
    assert bytes.fromhex(values) == quorvane.indicators(prices, 12).to_numpy().tobytes()
    assert bytes.fromhex(pushed) == quorvane.Stream(12).push_many(prices).phasor.tobytes()


def test_pip_install_from_the_repository(workplace):
    place, environment = workplace
    venv = place / "pip-venv"
    python = virtual_environment(venv, environment)
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-deps", "--no-index", place / "source"],
        env=environment, cwd=place)
    check_installed(python, environment, place, venv)
    # the package's own tests, run against the installed package
    output = run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider", TESTS / "test_quorvane.py",
                  TESTS / "test_chart.py", TESTS / "test_stream.py", TESTS / "test_price_files.py",
                  TESTS / "test_read_prices.py"],
                 env=dict(environment, QUORVANE_EXPECT_PACKAGE_IN=str(venv), MPLCONFIGDIR=str(place / "mpl")),
                 cwd=place)
    assert " passed" in output and "failed" not in output


def test_a_wheel_that_carries_the_library(workplace):
    place, environment = workplace
    run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", place / "dist", place / "source"],
        env=environment, cwd=place)
    wheels = list((place / "dist").glob("*.whl"))
    assert len(wheels) == 1
    name = wheels[0].name
    assert name.startswith(f"quorvane-{quorvane.__version__}-py3-none-") and "any" not in name.split("-")[-1]
    with zipfile.ZipFile(wheels[0]) as wheel:
        members = set(wheel.namelist())
        assert {"quorvane/__init__.py", "quorvane/_series.py", "quorvane/libQuorvane.so",
                "quorvane/libQuorvaneStream.so", "quorvane/libQuorvanePrices.so", "quorvane/_installed_version.py",
                "quorvane/py.typed", "quorvane/price-file-rules.json", "quorvane/stream-layout.json"} <= members
        assert wheel.read("quorvane/price-file-rules.json") == (ROOT / "tools" / "price-file-rules.json").read_bytes()
        assert wheel.read("quorvane/stream-layout.json") == (ROOT / "stream" / "stream-layout.json").read_bytes()
        dist_info = f"quorvane-{quorvane.__version__}.dist-info"
        assert wheel.read(f"{dist_info}/LICENSE") == (ROOT / "LICENSE").read_bytes()
        metadata = wheel.read(f"{dist_info}/METADATA").decode()
        assert "License: MIT" in metadata.splitlines() and "License-File: LICENSE" in metadata.splitlines()
        library = wheel.read("quorvane/libQuorvane.so")
    assert library[:4] == b"\x7fELF"
    venv = place / "wheel-venv"
    python = virtual_environment(venv, environment)
    run([python, "-m", "pip", "install", "--no-deps", "--no-index", wheels[0]], env=environment, cwd=place)
    check_installed(python, environment, place, venv)

