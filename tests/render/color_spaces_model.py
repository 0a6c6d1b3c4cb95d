#!/usr/bin/env python3
"""Independent model of the colour values in color_spaces_test.cpp.

The sRGB transfer functions of IEC 61966-2-1 in double precision, the pure gamma of a file
that records one, and the rounding of 8-bit and 16-bit files to the nearest step:

    tests/render/color_spaces_model.py
"""


def srgb_to_linear(e):
    return e / 12.92 if e <= 0.04045 else ((e + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c):
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def step(value, top):
    return int(min(max(value, 0.0), 1.0) * top + 0.5)


grey = 128 / 255
print(f"8-bit 128 as sRGB        {srgb_to_linear(grey):.7f}")
print(f"8-bit 128 as linear      {grey:.7f}")
print(f"8-bit 128 as Gamma2.2    {grey ** 2.2:.7f}")
print(f"0.5 read as sRGB         {srgb_to_linear(0.5):.7f}")
print(f"0.5 written as sRGB      {linear_to_srgb(0.5):.7f}")
print(f"PNG of 0.2158605         {step(linear_to_srgb(0.2158605), 255)}")
print(f"16-bit TIFF of 0.2158605 {step(linear_to_srgb(0.2158605), 65535)}")
straight = (1.0, 0.5, 0.25)
print("PNG of (1, 0.5, 0.25) at alpha 0.5, sRGB:",
      [step(linear_to_srgb(c), 255) for c in straight], step(0.5, 255))
print("PNG of (1, 0.5, 0.25) at alpha 0.5, linear:",
      [step(c, 255) for c in straight], step(0.5, 255))
