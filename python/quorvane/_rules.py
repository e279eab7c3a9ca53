"""The rules by which a price file is read, loaded once from the table that
the quorvane command is built from (``price-file-rules.json``): the words of a
missing price, the delimiters, how column names are compared, the symbol and
time column names, the grouping marks, the month names and the date forms.

An installed package carries the table beside its modules; a checkout reads
the repository's ``tools/price-file-rules.json``.
"""
from __future__ import annotations

from typing import Any, Dict, List, Optional, Tuple

from ._library import shared_table

FILE_NAME = "price-file-rules.json"
TABLE_PATH, _TABLE = shared_table(FILE_NAME, "tools")

MISSING_WORDS: frozenset = frozenset(word.lower() for word in _TABLE["missing_values"]["words"])
DELIMITERS: Tuple[str, ...] = tuple(_TABLE["delimiters"]["characters"])
_AS_SPACE: Dict[int, str] = {ord(character): " " for character in _TABLE["column_names"]["as_space"]}
PRICE_NAME: str = _TABLE["column_names"]["price"]
SYMBOL_NAMES: Tuple[str, ...] = tuple(_TABLE["column_names"]["symbol"])
TIME_NAMES: Tuple[str, ...] = tuple(_TABLE["column_names"]["time"])
THOUSANDS: Dict[str, str] = dict(_TABLE["thousands"]["separators"])
MONTHS: Tuple[str, ...] = tuple(_TABLE["months"]["names"])
DATE_FORMS: Tuple[Tuple[str, Optional[str]], ...] = tuple(
    (form["format"], form.get("ambiguous")) for form in _TABLE["date_forms"]["forms"])
TIME_FORMS: Tuple[str, ...] = tuple(_TABLE["date_forms"]["time_forms"])
COMPRESSED: Tuple[Tuple[bytes, str], ...] = tuple(
    (bytes.fromhex(entry["magic"]), entry["name"]) for entry in _TABLE["not_text"]["compressed"])
REFUSED: Tuple[Tuple[bytes, str], ...] = tuple(
    (bytes.fromhex(entry["magic"]), entry["message"]) for entry in _TABLE["not_text"]["refused"])
ENCODINGS: Tuple[Tuple[bytes, str], ...] = tuple(
    (bytes.fromhex(entry["magic"]), entry["encoding"]) for entry in _TABLE["not_text"]["encodings"])
BINARY_MESSAGE: str = _TABLE["not_text"]["binary_message"]


def _ascii_lower(text: str) -> str:
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


BLANKS = " \t"  # what is trimmed around a field or a column name


def fold(name: object) -> str:
    """A column name as the rules compare it: blanks (spaces and tabs)
    trimmed, then ASCII letters in lower case and each listed character read
    as a space."""
    return _ascii_lower(str(name).strip(BLANKS).translate(_AS_SPACE))


def is_missing_word(field: str) -> bool:
    """Whether a price field, blanks trimmed, is one of the words of a missing price."""
    return _ascii_lower(field.strip(BLANKS)) in MISSING_WORDS


def matching(names: List[Any], wanted: str) -> List[Any]:
    """The names among `names` that are `wanted` by the rules' comparison."""
    key = fold(wanted)
    return [name for name in names if fold(name) == key]
