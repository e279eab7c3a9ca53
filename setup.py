"""The build step of the Python package: the library is built with CMake's
release preset and copied into the package, and the version is the CMake
project's. Everything else is declared in pyproject.toml."""
import os
import runpy
import shutil
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution
try:  # setuptools 70.1 and later carry the wheel command themselves
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    from wheel.bdist_wheel import bdist_wheel

ROOT = Path(__file__).resolve().parent
# Its own build tree, so that a developer's build/release keeps its options
# (QUORVANE_CMAKE_BUILD_DIR moves it, as the tests do); the tests, the command
# and the examples are left out, and with them GoogleTest and CLI11. The price
# reader needs zlib, libzstd and libcsv (whose archive it links in).
CMAKE_BUILD = Path(os.environ.get("QUORVANE_CMAKE_BUILD_DIR", ROOT / "build" / "python-package"))


# _version.py run on its own: the package cannot be imported before it is built.
VERSION = runpy.run_path(str(ROOT / "python" / "quorvane" / "_version.py"))["version"]


def debian_packages(group):
    """The packages of one group of scripts/debian-packages, the project's one list of them."""
    for line in (ROOT / "scripts" / "debian-packages").read_text(encoding="utf-8").splitlines():
        name, _, packages = line.partition(":")
        if not line.startswith("#") and name.strip() == group:
            return packages.split()
    raise LookupError(f"no group {group!r} in scripts/debian-packages")


def require_build_tools(cmake):
    """Stops the build with one line, rather than a traceback from deep inside it, when CMake,
    make or a C++ compiler is missing."""
    compiler = os.environ.get("CXX", "c++")
    missing = [tool for tool in (cmake, "make", compiler) if shutil.which(tool) is None]
    if missing:
        raise SystemExit(f"quorvane: building the library needs {', '.join(missing)}, which this machine "
                         f"lacks; on Debian: apt-get install {' '.join(debian_packages('library') + debian_packages('prices'))}")


# The tables the package loads, which a checkout reads where they are: the
# rules of reading a price file (the command's own table) and what the
# package reads of a stream's state (the npm package's too).
SHARED_TABLES = (ROOT / "tools" / "price-file-rules.json", ROOT / "stream" / "stream-layout.json")


class BuildWithLibrary(build_py):
    """Copies the Python files and the shared tables, then builds the three
    libraries (the indicators, the stream, the price reader) and puts them
    beside them."""

    def run(self):
        super().run()
        package = Path(self.build_lib) / "quorvane"
        for table in SHARED_TABLES:
            shutil.copyfile(table, package / table.name)
        cmake = os.environ.get("CMAKE", "cmake")
        self.spawn([cmake, "--preset", "release", "-S", str(ROOT), "-B", str(CMAKE_BUILD),
                    "-DQUORVANE_BUILD_TESTS=OFF", "-DQUORVANE_BUILD_TOOLS=OFF", "-DQUORVANE_BUILD_EXAMPLES=OFF",
                    "-DQUORVANE_BUILD_PRICES=ON"])
        self.spawn([cmake, "--build", str(CMAKE_BUILD), "--target", "Quorvane", "QuorvaneStream", "QuorvanePrices",
                    "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")])
        for name in ("libQuorvane.so", "libQuorvaneStream.so", "libQuorvanePrices.so"):
            library = CMAKE_BUILD / name
            shutil.copyfile(library.resolve(), package / name)  # the file itself, not its symbolic links
        (package / "_installed_version.py").write_text(f'version = "{VERSION}"\n', encoding="utf-8")


class PlatformWheel(bdist_wheel):
    """Any Python 3 on this platform: the package holds no extension module, only the library."""

    def get_tag(self):
        return ("py3", "none", super().get_tag()[2])


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


# Checked before setuptools starts, so that pip shows the one line and not the build's log; a
# source distribution needs no compiler.
if "sdist" not in sys.argv:
    require_build_tools(os.environ.get("CMAKE", "cmake"))
setup(version=VERSION, distclass=BinaryDistribution,
      cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel})
