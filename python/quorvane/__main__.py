"""python3 -m quorvane chart FILE -o chart.png [--period N] [--column NAME] [--by COLUMN] [--sort]
                         [--newest-first] [--thousands C] [--decimal-comma] [--no-header] [--date-format FMT] [--delimiter C]
                         [--strict] [--size WxH] [--last N] [--start WHEN] [--end WHEN]"""
import argparse
import sys
from typing import Any, Dict, List, Optional, Tuple


def _size(text: str) -> Tuple[int, int]:
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"size must be WIDTHxHEIGHT in pixels, not {text!r}")
    if width < 200 or height < 200:
        raise argparse.ArgumentTypeError("size must be at least 200x200 pixels")
    return width, height


def _count(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be a whole number of rows, at least 1, not {text!r}")
    return value


def _read_options(arguments: argparse.Namespace) -> Dict[str, Any]:
    """The command's reading flags as read_prices' arguments."""
    column: Any = arguments.column
    if arguments.no_header:
        if column is None or not column.isdigit() or int(column) < 1:
            raise ValueError("--no-header needs --column N, the price column's number from 1")
        column = int(column)
    return {"column": column, "by": arguments.by, "sort": arguments.sort, "newest_first": arguments.newest_first,
            "thousands": arguments.thousands, "decimal_comma": True if arguments.decimal_comma else None,
            "header": not arguments.no_header,
            "date_format": arguments.date_format, "delimiter": arguments.delimiter, "strict": arguments.strict,
            "skip_rows": arguments.skip_rows}


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m quorvane", description="Quorvane cycle indicators")
    commands = parser.add_subparsers(dest="command", required=True)
    chart = commands.add_parser("chart", help="draw the price and its three indicator series as a PNG")
    chart.add_argument("file", help="price file (CSV, maybe gzip or zstd), read by the quorvane command's rules; "
                                    "- for standard input")
    chart.add_argument("-o", "--output", required=True, help="the PNG file to write; - for standard output")
    chart.add_argument("-p", "--period", type=int, default=20, help="analysis window in samples (default 20)")
    chart.add_argument("-c", "--column", help="the price column: its name (default: close, or the one numeric "
                                              "column), or its number with --no-header")
    chart.add_argument("--by", help="the column naming the symbol: each symbol drawn as its own series")
    chart.add_argument("--sort", action="store_true", help="read the rows in any order and draw them in time order")
    chart.add_argument("--newest-first", action="store_true",
                       help="the rows run newest first (as many data vendors write them)")
    chart.add_argument("--thousands", help="the grouping mark of grouped numbers: , . ' space nnbsp")
    chart.add_argument("--decimal-comma", action="store_true",
                       help="a comma is the decimal mark (a file not separated by commas)")
    chart.add_argument("--no-header", action="store_true", help="the file has no header: --column N names the price")
    chart.add_argument("--date-format", help="the dates' form, strptime-style (%%d/%%m/%%Y)")
    chart.add_argument("--delimiter", help="the field delimiter (default: found from the first line)")
    chart.add_argument("--strict", action="store_true", help="refuse missing and infinite prices")
    chart.add_argument("--skip-rows", type=int, default=0, help="lines to skip before the header (a title, notes)")
    chart.add_argument("--size", type=_size, default=(1400, 1000), help="WIDTHxHEIGHT in pixels (default 1400x1000)")
    chart.add_argument("--last", type=_count, help="draw only the last N rows (computed over the whole file)")
    chart.add_argument("--start", help="draw from this date or date-time (a row number without dates)")
    chart.add_argument("--end", help="draw up to this date or date-time, inclusive (a row number without dates)")
    arguments = parser.parse_args(argv)

    try:
        from . import chart as charts

        width, height = arguments.size
        charts.draw(arguments.file, arguments.output, arguments.period, _read_options(arguments), width, height,
                    last=arguments.last, start=arguments.start, end=arguments.end)
    except ImportError as error:
        print(f"quorvane: the chart needs matplotlib (Debian's python3-matplotlib): {error}", file=sys.stderr)
        return 1
    except Exception as error:  # every failure is one line, never a traceback
        from . import chart as charts

        if not isinstance(error, (charts.ChartError, ValueError, TypeError, OSError)):
            raise
        print(f"quorvane: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
