#!/usr/bin/env python3
"""The statistics of the benchmark report: medians and spreads over rounds,
ratios within a round, rates, bounds met or missed, the least-squares fit of
time against rows. scripts/bench_report.sh calls it once per figure.

A summary is four words, "median min max n" ("- - - 0" when nothing was
measured), as the report passes them from one step to the next. Numbers are
written as the report always wrote them: a whole number below 2^31 in digits,
any other with six significant digits, a figure taken from the samples as it
stands there.

  bench_stats.py stat SAMPLES KEY                 summary of KEY over the rounds
  bench_stats.py ratio SAMPLES A B                summary of A/B, each within its round
  bench_stats.py rate ROWS SUMMARY                rows/s from a summary of seconds
  bench_stats.py show SUMMARY SCALE FORMAT [UNIT] "median (min–max)", scaled and formatted
  bench_stats.py bar SCALE SUMMARY                median, min and max scaled, or NaN
  bench_stats.py at-least SUMMARY BOUND           met, **missed** or not measured
  bench_stats.py at-most SUMMARY BOUND
  bench_stats.py spread SUMMARY                   (max - min) / median in per cent
  bench_stats.py fit FILE PROGRAM                 fixed seconds and seconds per row
  bench_stats.py count N                          N as "1.5 M", "30 k" or digits
  bench_stats.py serve                            the same, one request a line

serve reads requests on standard input, one a line, the words of a request
separated by the unit separator (0x1F), and answers each with its text and a
NUL byte, so that the report starts Python once instead of once per figure.

SAMPLES holds "key round value cpus" lines; FILE of fit "program rows seconds".
"""
import math
import re
import sys

NUMBER_PREFIX = re.compile(r"\s*[-+]?(?:inf(?:inity)?|nan|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)",
                           re.IGNORECASE)
NOTHING = "- - - 0"


def number(text):
    """A word as a number: its longest numeric prefix, 0 when it has none."""
    match = NUMBER_PREFIX.match(text)
    return float(match.group(0)) if match else 0.0


def divide(a, b):
    if b != 0:
        return a / b
    if a == 0 or math.isnan(a):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def written(value):
    """A computed number as the report writes it between steps."""
    if isinstance(value, str):
        return value
    if math.isnan(value):
        return "-nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    if value == int(value) and -2147483647 <= value <= 2147483647:
        return "%d" % value
    return "%.6g" % value


def formatted(form, *values):
    """C's printf of FORMAT; a NaN is written as the C library writes the one
    that a division of zero by zero gives."""
    text = form % values
    if any(isinstance(v, float) and math.isnan(v) for v in values):
        text = re.sub(r"(?<!-)nan", "-nan", text)
    return text


def summary(values):
    """values: (number, word) pairs; the word is what is written."""
    if not values:
        return NOTHING
    values = sorted(values, key=lambda pair: pair[0])
    n = len(values)
    if n % 2:
        median = values[(n - 1) // 2][1]
    else:
        median = written((values[n // 2 - 1][0] + values[n // 2][0]) / 2)
    return f"{median} {values[0][1]} {values[-1][1]} {n}"


def samples(path):
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            words = line.split()
            if words:
                yield words + [""] * (3 - len(words))


def stat(path, key):
    return summary([(number(w[2]), w[2]) for w in samples(path) if w[0] == key])


def ratio(path, a, b):
    above, below = {}, {}
    for words in samples(path):
        if words[0] == a:
            above[words[1]] = number(words[2])
        if words[0] == b:
            below[words[1]] = number(words[2])
    values = []
    for round_ in above:
        if round_ in below and below[round_] > 0:
            value = above[round_] / below[round_]
            values.append((value, written(value)))
    return summary(values)


def parts(text):
    """A summary's four words, and whether it holds a figure."""
    words = (text.split() + ["", "", "", ""])[:4]
    return words, number(words[3]) != 0 and words[0] != "-"


def rate(rows, text):
    words, measured = parts(text)
    if not measured:
        return NOTHING
    n = number(rows)
    return " ".join([written(divide(n, number(words[0]))), written(divide(n, number(words[2]))),
                     written(divide(n, number(words[1]))), words[3]])


def show(text, scale, form, unit=""):
    words, measured = parts(text)
    if not measured:
        return "n/a"
    f = number(scale)
    if number(words[3]) == 1:
        return formatted(form + "%s", number(words[0]) * f, unit)
    return formatted(form + "%s (" + form + "–" + form + ")", number(words[0]) * f, unit,
                     number(words[1]) * f, number(words[2]) * f)


def bar(scale, text):
    words, _ = parts(text)
    if number(words[3]) == 0:
        return "NaN NaN NaN"
    f = number(scale)
    return " ".join(written(number(w) * f) for w in words[:3])


def bound(text, limit, holds):
    words, measured = parts(text)
    if not measured:
        return "not measured"
    return "met" if holds(number(words[0]), number(limit)) else "**missed**"


def spread(text):
    words, _ = parts(text)
    median = number(words[0])
    if number(words[3]) < 2 or words[0] == "-" or median == 0:
        return "n/a"
    return formatted("%.0f %%", 100 * (number(words[2]) - number(words[1])) / median)


def fit(path, program):
    """Least squares of the relative error (weights 1 / y²), so that the small
    loads, a few hundredths of the large ones' time, still place the fixed cost."""
    n = sw = sx = sy = sxx = sxy = 0.0
    for words in samples(path):
        if words[0] != program or number(words[2]) <= 0:
            continue
        x, y = number(words[1]), number(words[2])
        w = 1 / (y * y)
        n += 1
        sw += w
        sx += w * x
        sy += w * y
        sxx += w * x * x
        sxy += w * x * y
    if n < 2:
        return "- -"
    slope = divide(sw * sxy - sx * sy, sw * sxx - sx * sx)
    fixed = divide(sy - slope * sx, sw)
    return f"{written(fixed)} {written(slope)}"


def count(text):
    n = number(text)
    if n >= 1e6:
        return formatted("%g M", n / 1e6)
    if n >= 1e3:
        return formatted("%g k", n / 1e3)
    return "%d" % n


COMMANDS = {
    "stat": (2, stat),
    "ratio": (3, ratio),
    "rate": (2, rate),
    "bar": (2, bar),
    "at-least": (2, lambda s, b: bound(s, b, lambda m, x: m >= x)),
    "at-most": (2, lambda s, b: bound(s, b, lambda m, x: m <= x)),
    "spread": (1, spread),
    "fit": (2, fit),
    "count": (1, count),
}


def answer(args):
    """The text of one request, or None when it is not one."""
    if args and args[0] == "show" and len(args) in (4, 5):
        return show(*args[1:])
    if not args or args[0] not in COMMANDS or len(args) - 1 != COMMANDS[args[0]][0]:
        return None
    text = COMMANDS[args[0]][1](*args[1:])
    # Figures that the report prints inline come without a line end, as before.
    return text if args[0] in ("at-least", "at-most", "spread", "count") else text + "\n"


def serve():
    for line in sys.stdin:
        args = line.rstrip("\n").split("\x1f")
        text = answer(args)
        if text is None:
            sys.stderr.write("bench_stats: not a request: " + " ".join(args) + "\n")
            text = ""
        sys.stdout.write(text + "\0")
        sys.stdout.flush()
    return 0


def main(args):
    if args == ["serve"]:
        return serve()
    text = answer(args)
    if text is None:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
