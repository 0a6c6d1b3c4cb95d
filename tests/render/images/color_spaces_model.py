#!/usr/bin/env python3
"""Independent model of the colour values in color_spaces_test.cpp.

The decoding curves in double precision: sRGB's transfer functions of IEC 61966-2-1, the
inverse of ITU-R BT.709's, the pure gamma of a file that records one; each decoded value
rounded once to float, as the host's tables hold them; and the rounding of 8-bit and 16-bit
files to the nearest step:

    tests/render/images/color_spaces_model.py
        the values that the tests quote, which CTest compares with the lines that quote them
        ("[model: label]")
    tests/render/images/color_spaces_model.py --tables
        every table entry, which the tests compare

A table is printed as a line "table SPACE FORMAT COUNT" followed by COUNT entries, the bits of
each float in hexadecimal, 16 to a line; a NaN entry is "nan" (its bits are left open).
"""

import math
import struct
import sys


def srgb_to_linear(e):
    return e / 12.92 if e <= 0.04045 else ((e + 0.055) / 1.055) ** 2.4


def rec709_to_linear(e):
    return e / 4.5 if e < 0.081 else ((e + 0.099) / 1.099) ** (1 / 0.45)


def gamma_to_linear(exponent):
    return lambda e: 0.0 if e <= 0.0 else e ** exponent


def linear_to_srgb(c):
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def to_float(x):
    """x rounded to the nearest float (single precision)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def step(value, top):
    return int(min(max(value, 0.0), 1.0) * top + 0.5)


CURVES = {
    "linear": lambda e: e,
    "sRGB": srgb_to_linear,
    "Rec709": rec709_to_linear,
    "Gamma2.2": gamma_to_linear(2.2),
}


def code_values(fmt):
    """The value of every stored code of a format, in double."""
    if fmt == "uint8":
        return [i / 255 for i in range(256)]
    if fmt == "uint16":
        return [i / 65535 for i in range(65536)]
    return [struct.unpack("<e", struct.pack("<H", i))[0] for i in range(65536)]


def print_tables():
    tables = [("linear", "uint8"), ("linear", "uint16"), ("sRGB", "uint8"), ("sRGB", "uint16"),
              ("sRGB", "half"), ("Rec709", "uint8"), ("Rec709", "uint16"),
              ("Gamma2.2", "uint8"), ("Gamma2.2", "uint16")]
    out = []
    for space, fmt in tables:
        values = code_values(fmt)
        out.append(f"table {space} {fmt} {len(values)}")
        entries = []
        for e in values:
            linear = CURVES[space](e)
            entries.append("nan" if math.isnan(linear) else f"{float_bits(linear):08x}")
        for i in range(0, len(entries), 16):
            out.append(" ".join(entries[i:i + 16]))
    sys.stdout.write("\n".join(out) + "\n")


def print_values():
    """The values that the tests quote, as lines "label = value..."."""
    grey = 128 / 255
    values = [
        ("8-bit 128 as sRGB", f"{to_float(srgb_to_linear(grey)):.9g}f"),
        ("8-bit 128 as Gamma2.2", f"{to_float(grey ** 2.2):.9g}f"),
        ("8-bit 128 as Rec709", f"{to_float(rec709_to_linear(grey)):.9g}f"),
        ("16-bit 32896 as sRGB", f"{to_float(srgb_to_linear(32896 / 65535)):.9g}f"),
        ("half 0.5 read as sRGB", f"{to_float(srgb_to_linear(0.5)):.9g}f"),
        ("0.5 written as sRGB", f"{linear_to_srgb(0.5):.7f}f"),
    ]
    values.append(("opaque grey 0.5 written as sRGB", f"{linear_to_srgb(0.5):.7f}f " * 3 + "1"))
    for label, top in (("PNG", 255), ("16-bit TIFF", 65535)):
        code = step(linear_to_srgb(0.2158605), top)
        values.append((f"{label} of opaque grey 0.2158605", f"{code} {code} {code} {top}"))
    straight = (1.0, 0.5, 0.25)
    srgb = [step(linear_to_srgb(c), 255) for c in straight] + [step(0.5, 255)]
    linear = [step(c, 255) for c in straight] + [step(0.5, 255)]
    values.append(("PNG of (1, 0.5, 0.25) at alpha 0.5, sRGB", " ".join(map(str, srgb))))
    values.append(("PNG of (1, 0.5, 0.25) at alpha 0.5, linear", " ".join(map(str, linear))))
    for label, value in values:
        print(f"{label:<44} = {value}")


if __name__ == "__main__":
    if sys.argv[1:] == ["--tables"]:
        print_tables()
    else:
        print_values()
