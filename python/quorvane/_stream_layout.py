"""What the package reads of a stream's state and its seal, loaded once from
the file that holds it for every package (``stream-layout.json``): the tag
that names the layout, the longest period, where the period and the counts
of prices taken and held lie, the header's size, the bytes of the reference
waves before the buffer of the newest prices, and the seal's size and tag.
The stream library checks everything else of a state.

An installed package carries the file beside its modules; a checkout reads
the repository's ``stream/stream-layout.json``, which a test of the stream
library checks against the library itself.
"""
from __future__ import annotations

from ._library import shared_table

FILE_NAME = "stream-layout.json"
LAYOUT_PATH, _LAYOUT = shared_table(FILE_NAME, "stream")

TAG: int = int(_LAYOUT["tag"], 16)
LONGEST_PERIOD: int = _LAYOUT["longest_period"]  # QUORVANE_STREAM_MAX_PERIOD
PERIOD_AT: int = _LAYOUT["period_at"]
TAKEN_AT: int = _LAYOUT["taken_at"]
HELD_AT: int = _LAYOUT["held_at"]
HEADER_BYTES: int = _LAYOUT["header_bytes"]
SEAL_BYTES: int = _LAYOUT["seal_bytes"]  # QUORVANE_STREAM_SEAL_BYTES
SEAL_TAG: bytes = _LAYOUT["seal_tag"].encode("ascii")
_WAVE_BYTES_PER_SAMPLE: int = _LAYOUT["wave_bytes_per_sample"]


def buffer_offset(period: int) -> int:
    """Where the buffer of the newest prices begins in a state of `period`:
    after the header and the two reference waves."""
    return HEADER_BYTES + _WAVE_BYTES_PER_SAMPLE * period
