#!/usr/bin/env python3
"""Independent model of the colour stage's single-precision arithmetic.

Prints the few expected values of common_texture_test.cpp and output_textures_test.cpp that
are not exact binary fractions, as lines "label = value"; the test lines that quote a value
name its label in a comment "[model: label]", and CTest compares the two
(tests/compare_with_model.py). Python floats are IEEE doubles; every single-precision step
is rounded to float32 through struct after each operation, which gives the correctly rounded
float result because a double holds more than twice a float's digits.

    tests/texture/common/colour_stage_model.py
"""

import struct


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def add(a, b):
    return f32(f32(a) + f32(b))


def mul(a, b):
    return f32(f32(a) * f32(b))


def div(a, b):
    return f32(f32(a) / f32(b))


def intensity(r, g, b):
    """((r + g) + b) / 3.0"""
    return div(add(add(r, g), b), 3.0)


def luminance(r, g, b):
    """(0.3 r + 0.59 g) + 0.11 b, products first, sums left to right."""
    return add(add(mul(0.3, r), mul(0.59, g)), mul(0.11, b))


def inverted(x):
    """max(0, 1 - x)"""
    return max(0.0, f32(1.0 - f32(x)))


def show(label, value):
    print(f"{label:<50} = {value:.9g}f")


show("intensity (1, 0, 0)", intensity(1.0, 0.0, 0.0))
show("luminance (1, 0, 0)", luminance(1.0, 0.0, 0.0))
show("luminance (1, 1, 1)", luminance(1.0, 1.0, 1.0))
show("intensity (0.1, 0.1, 0.7)", intensity(0.1, 0.1, 0.7))
show("luminance (0.1, 0.1, 0.7)", luminance(0.1, 0.1, 0.7))
# Mode 0: raw (0.25, 0.5, 0.125) times 2, inverted, then the intensity.
r, g, b = (inverted(mul(c, 2.0)) for c in (0.25, 0.5, 0.125))
show("mode 0: intensity of inverted (0.5, 1, 0.25)", intensity(r, g, b))
# Mode 1: raw (0.25, 0.5, 0.125) inverted, its luminance, then the alpha multiplier 2.
r, g, b = (inverted(c) for c in (0.25, 0.5, 0.125))
show("mode 1: luminance (0.75, 0.5, 0.875) times 2", mul(luminance(r, g, b), 2.0))
# Bounds: inverted (0, 0, 0)..(0.75, 0.75, 1.5) orders to (0.25, 0.25, 0)..(1, 1, 1).
show("bounds: intensity (0.25, 0.25, 0)", intensity(0.25, 0.25, 0.0))
# The derived intensity of parent bounds (0.2, 0.4, 0.6)..(0.8, 0.8, 0.8).
show("intensity (0.2, 0.4, 0.6)", intensity(0.2, 0.4, 0.6))
show("intensity (0.8, 0.8, 0.8)", intensity(0.8, 0.8, 0.8))
show("intensity (0.25, 0.5, 0.75)", intensity(0.25, 0.5, 0.75))
