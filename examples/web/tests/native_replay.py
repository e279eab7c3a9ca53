"""Replays what the example page took on the native stream library, through
ctypes: the history with QuorvaneStreamPushMany, then each tick with
QuorvaneStreamPeek or QuorvaneStreamPush, in the page's order. Reads the
page's record (float bits) as JSON on stdin; writes the native values' bits.

    python3 native_replay.py LIBRARY < record.json
"""
import ctypes
import json
import struct
import sys

NAN_BITS = 0x7FC00000


def single(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def bits_of(array):
    return list(struct.unpack(f"<{len(array)}I", bytes(array)))


def main():
    library = ctypes.CDLL(sys.argv[1])
    floats = ctypes.POINTER(ctypes.c_float)
    library.QuorvaneStreamStateSize.argtypes = [ctypes.c_int32]
    library.QuorvaneStreamInit.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32]
    library.QuorvaneStreamPushMany.argtypes = [ctypes.c_void_p, floats, ctypes.c_int32, floats, floats, floats]
    for name in ("QuorvaneStreamPush", "QuorvaneStreamPeek"):
        getattr(library, name).argtypes = [ctypes.c_void_p, ctypes.c_float, floats]

    record = json.load(sys.stdin)
    period = record["period"]
    size = library.QuorvaneStreamStateSize(period)
    state = (ctypes.c_double * (size // 8))()
    if library.QuorvaneStreamInit(state, size, period) != 1:
        sys.exit(f"native_replay.py: a stream of period {period} could not be set up")

    count = len(record["history"])
    history = (ctypes.c_float * count)(*(single(b) for b in record["history"]))
    rows = [(ctypes.c_float * count)(*([single(NAN_BITS)] * count)) for _ in range(3)]
    library.QuorvaneStreamPushMany(state, history, count, *rows)
    names = ("phasor", "cyclePeriod", "trendState")

    events = []
    for event in record["events"]:
        values = (ctypes.c_float * 3)()
        call = library.QuorvaneStreamPush if event["kind"] == "push" else library.QuorvaneStreamPeek
        computed = call(state, single(event["price"]), values)
        events.append(bits_of(values) if computed == 1 else None)
    json.dump({"historyValues": {name: bits_of(row) for name, row in zip(names, rows)}, "events": events},
              sys.stdout)


main()
