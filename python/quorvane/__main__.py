"""python3 -m quorvane chart FILE.csv -o chart.png [--period N] [--column NAME] [--size WxH]"""
import argparse
import sys


def _size(text):
    try:
        width, height = (int(part) for part in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"size must be WIDTHxHEIGHT in pixels, not {text!r}")
    if width < 200 or height < 200:
        raise argparse.ArgumentTypeError("size must be at least 200x200 pixels")
    return width, height


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m quorvane", description="Quorvane cycle indicators")
    commands = parser.add_subparsers(dest="command", required=True)
    chart = commands.add_parser("chart", help="draw the price and its three indicator series as a PNG")
    chart.add_argument("file", help="CSV file of prices, oldest first, read as the quorvane command reads it")
    chart.add_argument("-o", "--output", required=True, help="the PNG file to write")
    chart.add_argument("-p", "--period", type=int, default=20, help="analysis window in samples (default 20)")
    chart.add_argument("-c", "--column", help="the price column (default: close, or the one numeric column)")
    chart.add_argument("--size", type=_size, default=(1400, 1000), help="WIDTHxHEIGHT in pixels (default 1400x1000)")
    arguments = parser.parse_args(argv)

    from . import chart as charts

    try:
        charts.draw(arguments.file, arguments.output, arguments.period, arguments.column, *arguments.size)
    except RuntimeError as error:
        print(f"quorvane: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
