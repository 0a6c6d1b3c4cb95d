#!/usr/bin/env python3
"""Independent model of PerlinNoise::noise; prints the golden table of perlin_noise_test.cpp.

It reads the permutation and the gradient rows from the committed tables (noise/*.inc), so it
shares the data with the library but none of its code. Python floats are IEEE doubles; every
single-precision step is rounded to float32 through struct after each operation, which gives
the correctly rounded float result because a double holds more than twice a float's digits.

    tests/noise/noise_model.py    prints the rows of the golden table in MatchesTheModelToTheLastBit
"""

import math
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parents[2]
LIMIT = 2.0 ** 31  # scaled coordinates at or beyond it in magnitude have the value 0


def f32(value):
    """value rounded to single precision, overflowing to an infinity as the C++ cast does."""
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def read_permutation():
    text = strip_comments((ROOT / "noise" / "permutation_table.inc").read_text())
    values = [int(v) for v in re.findall(r"-?\d+", text)]
    assert sorted(values) == list(range(256)), "permutation must hold 0 to 255 once each"
    return values


def read_gradients():
    text = strip_comments((ROOT / "noise" / "gradient_table.inc").read_text())
    number = r"\s*(-?\d+\.\d+)f\s*"
    rows = re.findall(r"\{" + ",".join([number] * 3) + r"\}", text)
    assert len(rows) == 256, "gradient table must have 256 rows"
    return [tuple(f32(float(c)) for c in row) for row in rows]


PERM = read_permutation()
GRAD = read_gradients()


def cell(c, rule):
    if rule == "floor":
        return math.floor(c)
    if rule == "trunc":
        return math.trunc(c)
    return math.trunc((c - 1.0) + 1e-9) if c < 0 else math.trunc(c)


def fade(t):
    return ((t * t) * t) * (t * (t * 6.0 - 15.0) + 10.0)


def lerp(t, a, b):
    return a + (b - a) * t


def table(index):
    assert 0 <= index <= 255, f"table index {index} out of range"
    return index


def corner_value(a, b, c, ox, oy, oz):
    h = (a + PERM[table((b + PERM[table(c)]) % 256)]) % 256
    gx, gy, gz = GRAD[table(h)]
    return f32(f32(f32(gx * ox) + f32(gy * oy)) + f32(gz * oz))


def noise(scale, x, y, z, rule="cell"):
    """The noise at (x, y, z); rule "floor" or "trunc" swaps the cell rule for a comparison."""
    s = f32(scale)
    p = [f32(f32(c) * s) for c in (x, y, z)]
    if not all(abs(c) < LIMIT for c in p):  # NaN fails the comparison too
        return 0.0
    i = [cell(c, rule) for c in p]
    lo = [f32(c - f32(k)) for c, k in zip(p, i)]
    hi = [f32(c - f32(k + 1)) for c, k in zip(p, i)]
    u, v, w = (fade(t) for t in lo)
    x0, y0, z0 = (k % 256 for k in i)
    x1, y1, z1 = ((k + 1) % 256 for k in i)

    lat = ((x0, x1), (y0, y1), (z0, z1))

    def at(cx, cy, cz):
        return corner_value(lat[0][cx], lat[1][cy], lat[2][cz],
                            (lo, hi)[cx][0], (lo, hi)[cy][1], (lo, hi)[cz][2])

    cA = lerp(u, at(0, 0, 0), at(1, 0, 0))
    cB = lerp(u, at(0, 0, 1), at(1, 0, 1))
    cC = lerp(u, at(0, 1, 0), at(1, 1, 0))
    cD = lerp(u, at(0, 1, 1), at(1, 1, 1))
    eA = lerp(v, cA, cC)
    eB = lerp(v, cB, cD)
    return lerp(w, eA, eB)


def lcg_points(count, seed):
    """Deterministic pseudo-random points in [-300, 300]^3, four decimal places."""
    state = seed
    for _ in range(count):
        coords = []
        for _ in range(3):
            state = (state * 6364136223846793005 + 1442695040888963407) % 2 ** 64
            coords.append(round((state >> 11) / 2 ** 53 * 600.0 - 300.0, 4))
        yield tuple(coords)


# (comment, scale, x, y, z)
CASES = [
    ("spread", 1.0, 0.1, 0.2, 0.3),
    ("spread", 1.0, 1.5, 2.25, -3.75),
    ("spread", 1.0, -0.3, -1.7, -2.9),
    ("spread", 1.0, 12.34, 56.78, 90.12),
    ("spread", 1.0, -123.456, 78.9, -0.001),
    ("spread", 1.0, 255.9, 255.99, 0.5),
    ("spread", 1.0, 100.5, -200.25, 300.125),
    ("plane x = 0, as UV noise asks", 1.0, 0.0, 0.3, 0.0),
    ("plane x = 0, as UV noise asks", 1.0, 0.0, 0.73, 0.0),
    ("plane x = 0, as UV noise asks", 1.0, 0.0, 1.9, 0.5),
    ("plane x = 0, as UV noise asks", 1.0, 0.0, -0.42, 2.5),
    ("plane x = 0, as UV noise asks", 1.0, 0.0, 7.77, -3.3),
    ("next to a cell boundary", 1.0, 1.0000001, 0.5, 0.5),
    ("next to a cell boundary", 1.0, 0.9999999, 0.5, 0.5),
    ("next to a cell boundary", 1.0, -1.0000001, 0.5, 0.5),
    ("next to a cell boundary", 1.0, -0.9999999, 0.5, 0.5),
    ("next to a cell boundary", 1.0, 0.25, 255.99998, 0.75),
    ("next to a cell boundary", 1.0, 0.25, 0.75, 256.00003),
    ("on a cell boundary", 1.0, 3.0, 0.5, 0.25),
    ("on a cell boundary", 1.0, -3.0, 0.5, 0.25),
    ("on a cell boundary", 1.0, 0.5, -256.0, 0.25),
    ("cell rule: -0.5 lies in cell -1 with offset 0.5", 1.0, -0.5, 0.0, 0.0),
    ("cell rule: -0.5 lies in cell -1 with offset 0.5", 1.0, 0.3, -0.5, 0.6),
    ("cell rule: -0.5 lies in cell -1 with offset 0.5", 1.0, 0.0, 0.0, -0.5),
    # Away from the lattice lines a shift of 1e-10 drowns in the double-precision result, so
    # these points keep the other coordinates on integers, where the value is of order 1e-10.
    ("cell rule: -1e-10 lies in cell 0 with offset -1e-10", 1.0, -1e-10, 0.0, 0.0),
    ("cell rule: -1e-10 lies in cell 0 with offset -1e-10", 1.0, 0.0, -1e-10, 0.0),
    ("cell rule: -1e-10 lies in cell 0 with offset -1e-10", 1.0, 0.0, 2.0, -1e-10),
    ("cell rule: -1e-10 lies in cell 0 with offset -1e-10", 1.0, -1e-10, -1e-10, -1e-10),
    ("scale", 0.37, 1.3, -2.6, 3.9),
    ("scale", 4.5, 0.11, 0.22, -0.33),
    ("scale", 1.0 / 3.0, 10.0, 20.0, -30.0),
    ("scale", 1000.0, 0.0012345, -0.5, 0.25),
    ("scale", 0.001, 1234.5, -6789.1, 42.0),
    ("scale", -1.5, 0.4, 0.8, 1.2),
    ("scale", 2.0, 0.0, 0.35, 0.6),
    ("inside the evaluated range", 1.0, 2147483520.0, 0.3, 0.7),
    ("inside the evaluated range", 1.0, -2147483520.0, 0.3, 0.7),
    ("inside the evaluated range", 1.0, 0.3, 0.7, 16777217.0),
    ("inside the evaluated range", 1e6, 2000.0, 0.00012345, -0.00067891),
]
CASES += [("pseudo-random", 1.0) + p for p in lcg_points(8, 1)]
CASES += [("pseudo-random", 0.0625) + p for p in lcg_points(4, 2)]


def check_cell_rule_rows():
    """A cell-rule row must give other bits under any rule that picks another cell for it,
    floor or truncation, or it would not show which rule the code follows."""
    for comment, scale, x, y, z in CASES:
        if not comment.startswith("cell rule"):
            continue
        scaled = [f32(f32(c) * f32(scale)) for c in (x, y, z)]
        value = noise(scale, x, y, z)
        for rule in ("floor", "trunc"):
            if all(cell(c, rule) == cell(c, "cell") for c in scaled):
                continue
            other = noise(scale, x, y, z, rule)
            assert struct.pack("<d", value) != struct.pack("<d", other), (comment, x, y, z, rule)


def main():
    check_cell_rule_rows()
    last = None
    for comment, scale, x, y, z in CASES:
        if comment != last:
            print(f"    // {comment}")
            last = comment
        value = noise(scale, x, y, z)
        print(f"    {{{repr(f32(scale))}f, {repr(float(x))}, {repr(float(y))}, {repr(float(z))}, "
              f"{repr(value)}}},")


if __name__ == "__main__":
    main()
