"""Finds and loads the Quorvane shared libraries, and declares their functions once.

Each library (``Quorvane``, the three batch functions; ``QuorvaneStream``, the
streams) is looked for, in this order:

1. beside the package (where ``pip install`` puts both);
2. at ``$QUORVANE_LIBRARY`` (``$QUORVANE_STREAM_LIBRARY`` for the stream
   library, or else beside ``$QUORVANE_LIBRARY``: the two are built and
   installed side by side), when that is set;
3. by ``ctypes.util.find_library``, an installed ``libQuorvane``;
4. in a checkout only, the repository's build trees (``build/release``, ``build/dev``).

On Windows a DLL must be of the interpreter's own kind: ``bin/x64`` for a
64-bit Python, ``bin/x86`` for a 32-bit one.
"""
import ctypes
import ctypes.util
import json
import os
import struct
import sys
from pathlib import Path
from typing import Any, Dict, Tuple

WINDOWS = sys.platform == "win32"
ARCHITECTURE = "x64" if struct.calcsize("P") == 8 else "x86"


def file_name(base):
    """The file of the library called ``base`` on this platform."""
    return {"win32": f"{base}.dll", "darwin": f"lib{base}.dylib"}.get(sys.platform, f"lib{base}.so")


LIBRARY_NAME = file_name("Quorvane")

PACKAGE = Path(__file__).resolve().parent
SOURCE_ROOT = PACKAGE.parent.parent


def shared_table(name: str, checkout_folder: str) -> Tuple[Path, Dict[str, Any]]:
    """The path and the parsed JSON of a table the package shares with the
    libraries: beside the installed package, or in a checkout's
    `checkout_folder` (``tools``, ``stream``)."""
    for path in (PACKAGE / name, SOURCE_ROOT / checkout_folder / name):
        if path.is_file():
            return path, json.loads(path.read_text(encoding="utf-8"))
    raise ImportError(f"{name} was found neither beside the package ({PACKAGE}) nor in a checkout's "
                      f"{checkout_folder}/")


def _beside_package(package, name):
    if WINDOWS:
        return [package / "bin" / ARCHITECTURE / name, package / name]
    return [package / name]


def _build_trees(root, name):
    if WINDOWS:
        preset = "win64" if ARCHITECTURE == "x64" else "win32"
        return [root / "build" / preset / "bin" / ARCHITECTURE / name]
    return [root / "build" / preset / name for preset in ("release", "dev")]


def _is_checkout(package, root):
    return (root / "CMakeLists.txt").is_file() and (root / "python" / "quorvane") == package


def _variable(base):
    """The environment variable that names library ``base``."""
    return {"Quorvane": "QUORVANE_LIBRARY", "QuorvanePrices": "QUORVANE_PRICES_LIBRARY"}.get(
        base, "QUORVANE_STREAM_LIBRARY")


def candidates(package=PACKAGE, environ=os.environ, find_library=ctypes.util.find_library, base="Quorvane"):
    """The places tried for library ``base``, in order, as (how it was found, path or name) pairs."""
    name = file_name(base)
    found = [("beside the package", str(path)) for path in _beside_package(package, name)]
    if base == "Quorvane":
        configured = environ.get("QUORVANE_LIBRARY")
        if configured:
            found.append(("QUORVANE_LIBRARY", configured))
    else:
        configured = environ.get(_variable(base))
        if configured:
            found.append((_variable(base), configured))
        elif environ.get("QUORVANE_LIBRARY"):
            found.append(("beside QUORVANE_LIBRARY", str(Path(environ["QUORVANE_LIBRARY"]).parent / name)))
    installed = find_library(base)
    if installed:
        found.append(("installed", installed))
    root = package.parent.parent
    if _is_checkout(package, root):
        found += [("build tree", str(path)) for path in _build_trees(root, name)]
    return found


def _declare(library):
    floats = ctypes.c_void_p  # addresses of float arrays, passed as plain integers
    for name, result in (("PhasorIndicator", None), ("CyclePeriods", ctypes.c_int32), ("TrendState", None)):
        function = getattr(library, name)
        function.argtypes = [floats, ctypes.c_int32, ctypes.c_int32, floats]
        function.restype = result
    return library


def load(base="Quorvane", declare=None):
    """Library ``base`` loaded, its functions declared by ``declare`` (the three
    batch functions by default), and the path or name it was loaded from."""
    declare = declare or _declare
    variable = _variable(base)
    tried = []
    for how, where in candidates(base=base):
        if how == "installed" or Path(where).is_file():
            try:
                return declare(ctypes.CDLL(where)), where
            except (OSError, AttributeError) as error:  # not a library of this machine, or not this one
                raise ImportError(f"{where} ({how}) cannot be loaded as the {base} library: {error}") from None
        if how == variable:
            raise ImportError(f"{variable} names {where}, which is not a file")
        tried.append(where)
    raise ImportError(
        f"the {base} library was not found (tried: " + ", ".join(tried) + "). Install the package "
        "with 'pip install .' from the repository, build the library with 'cmake --preset release && "
        f"cmake --build --preset release', or point {variable} at {file_name(base)}."
    )
