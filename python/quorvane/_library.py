"""Finds and loads the Quorvane shared library, and declares its three functions."""
import ctypes
import os
import sys
from pathlib import Path

_NAMES = {"win32": "Quorvane.dll", "darwin": "libQuorvane.dylib"}
LIBRARY_NAME = _NAMES.get(sys.platform, "libQuorvane.so")

_PACKAGE = Path(__file__).resolve().parent
_SOURCE_ROOT = _PACKAGE.parent.parent


def candidates():
    """Where the library may be, in the order tried."""
    configured = os.environ.get("QUORVANE_LIBRARY")
    if configured:
        return [Path(configured)]
    found = [_PACKAGE / LIBRARY_NAME]  # installed beside the package
    for build in ("release", "dev"):  # a build tree of this repository
        found.append(_SOURCE_ROOT / "build" / build / LIBRARY_NAME)
    return found


def load():
    tried = []
    for path in candidates():
        if path.is_file():
            library = ctypes.CDLL(str(path))
            break
        tried.append(str(path))
    else:
        raise ImportError(
            "quorvane: the Quorvane library was not found (tried: " + ", ".join(tried) + "). "
            "Build it with 'cmake --preset release && cmake --build --preset release' at the "
            "repository's root, or point QUORVANE_LIBRARY at libQuorvane.so."
        )
    floats = ctypes.POINTER(ctypes.c_float)
    for name, result in (("PhasorIndicator", None), ("CyclePeriods", ctypes.c_int32), ("TrendState", None)):
        function = getattr(library, name)
        function.argtypes = [floats, ctypes.c_int32, ctypes.c_int32, floats]
        function.restype = result
    return library
