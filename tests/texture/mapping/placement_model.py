#!/usr/bin/env python3
"""Independent model of the placement step: the per-tile random pair, crop and place.

Written from the recipe, not from the C++ code. Python floats are IEEE doubles; struct
emulates every rounding to single precision; math.sin is the C library's double sine.
Prints the expected-value tables that placement_test.cpp pastes as literals.

    python3 tests/texture/mapping/placement_model.py
"""
import math
import struct


def f32(x):
    """x rounded to single precision (round to nearest even)."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def double_bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


# --- the random pair of a tile ------------------------------------------------------------

THETA = f32(-0.40142572)
COS_THETA = f32(math.cos(THETA))
SIN_THETA = f32(math.sin(THETA))
HASH_FREQUENCY = 713.1415522098541
HASH_SCALE = 16777215.0
MULTIPLIER = 0x5DEECE66D
INCREMENT = 11
MASK48 = (1 << 48) - 1
MASK64 = (1 << 64) - 1

assert f32_bits(THETA) == 0xBECD87AC
assert COS_THETA == f32(0.92050487) and SIN_THETA == f32(-0.39073113)
assert double_bits(HASH_FREQUENCY) == 0x40864921E6200000


def high_word_of_sine(x):
    """Upper 32 bits of the double pattern of sin(q), q = x as signed 64-bit >> 16."""
    q = x - (1 << 64) if x >> 63 else x
    q >>= 16  # Python's >> on a negative int is arithmetic
    return double_bits(math.sin(float(q))) >> 32


def step(s):
    x = (MULTIPLIER * s + INCREMENT) & MASK64
    return (x + high_word_of_sine(x)) & MASK48


def tile_random_pair(ix, iy):
    f = ix * COS_THETA - iy * SIN_THETA
    d = f - math.trunc(f)
    if d < 0:
        d += 1.0
    s = math.sin(d * HASH_FREQUENCY) * HASH_SCALE
    seed = math.floor(s) & 0xFFFFFF  # low 24 bits of the two's complement
    s1 = step(seed)
    s2 = step(s1)
    s3 = step(s2)
    r1 = f32((s2 >> 18) * 2.0 ** -30)
    r2 = f32((s3 >> 18) * 2.0 ** -30)
    return r1, r2


# --- crop and place -----------------------------------------------------------------------

def crop(x, y, u, v, w, h):
    ox = f32(u / w)
    oy = f32(f32(f32(1.0 - v) - h) / h)
    return f32(w * (x + ox)), f32(h * (y + oy))


def place(x, y, u, v, w, h, jitter, tile_u, tile_v):
    """(x', y') or None when the point lies outside its tile's rectangle."""
    ix, iy = math.floor(x), math.floor(y)
    if tile_u:
        x = f32(x - ix)
    if tile_v:
        y = f32(y - iy)
    r1, r2 = tile_random_pair(ix, iy)
    du = f32(f32(f32(1.0 - w) * jitter) * r1)
    dv = f32(f32(r2 * jitter) * f32(1.0 - h))
    su = du if du != 0.0 else u
    sv = dv if dv != 0.0 else v
    if (x < su or x > f32(su + w) or y > f32(1.0 - sv) or y < f32(f32(1.0 - h) - sv)):
        return None
    rw, rh = f32(1.0 / w), f32(1.0 / h)
    return f32((x - su) * rw), f32((y - f32(f32(1.0 - sv) - h)) * rh)


# --- tables -------------------------------------------------------------------------------

TILES = [
    (0, 0), (1, 0), (0, 1), (-1, 0), (0, -1), (-1, -1), (3, -2), (-7, 12),
    (123, -456), (100000, -99999), (65536, 65536), (1000000007, 42),
    (2147483647, -2147483648), (-2147483648, 2147483647), (-2147483648, -2147483648),
]

# (x, y) with u, v, w, h, jitter, tile_u, tile_v; every value is exact in single precision.
PLACE_CASES = [
    (0.5, 0.5, 0.25, 0.25, 0.5, 0.5, 1.0, 1, 1),
    (3.3, -1.7, 0.25, 0.25, 0.5, 0.5, 1.0, 1, 1),
    (-5.6, 7.5, 0.0, 0.0, 0.3, 0.6, 0.75, 1, 1),
    (-5.1, 7.9, 0.0, 0.0, 0.3, 0.6, 0.75, 1, 1),
    (0.61, 0.6, 0.1, 0.2, 0.7, 0.45, 0.5, 0, 0),
    (0.61, 0.42, 0.1, 0.2, 0.7, 0.45, 0.5, 0, 0),
    (12.2, 0.8, 0.0, 0.0, 0.25, 0.25, 1.0, 1, 0),
    (2.7, -0.3, 0.15, 0.05, 1.0, 1.0, 1.0, 1, 1),
    (0.3, 0.3, 0.2, 0.1, 0.3, 0.7, 0.0, 0, 0),
    # Here x - u' in single precision would round apart from the double-precision transform.
    (5.63, -0.41, 0.0, 0.0, 0.7, 0.7, 0.75, 1, 1),
    (-5.73, 7.68, 0.0, 0.0, 0.45, 0.7, 1.0, 1, 1),
]

# The first three are exact: the identity, and the corners of a quarter sector.
CROP_CASES = [
    (0.3, 0.7, 0.0, 0.0, 1.0, 1.0),
    (0.0, 0.0, 0.25, 0.0, 0.5, 0.5),
    (1.0, 1.0, 0.25, 0.0, 0.5, 0.5),
    (0.3, 0.7, 0.1, 0.3, 0.3, 0.7),
    (-2.6, 5.2, 0.35, 0.05, 0.45, 0.15),
    (1.0, 1.0, 0.2, 0.6, 0.3, 0.3),
]


def flt(x):
    """A C++ float literal that round-trips."""
    if x == 0.0:
        return '0.0f'
    return repr(x) + 'f' if '.' in repr(x) or 'e' in repr(x) else repr(x) + '.0f'


def main():
    print('// tileRandomPair: {ix, iy, r1 bits, r2 bits}')
    for ix, iy in TILES:
        r1, r2 = tile_random_pair(ix, iy)
        assert 0.0 <= r1 <= 1.0 and 0.0 <= r2 <= 1.0
        print(f'    {{{ix}, {iy}, 0x{f32_bits(r1):08X}u, 0x{f32_bits(r2):08X}u}},  // {r1!r}, {r2!r}')

    print('// place: {x, y, u, v, w, h, jitter, tile_u, tile_v, valid, x\' bits, y\' bits}')
    for case in PLACE_CASES:
        args = [f32(a) for a in case[:7]] + list(case[7:])
        r = place(*args)
        xs = ', '.join(flt(a) for a in args[:7])
        if r is None:
            print(f'    {{{xs}, {args[7]}, {args[8]}, false, 0u, 0u}},')
        else:
            print(f'    {{{xs}, {args[7]}, {args[8]}, true, 0x{f32_bits(r[0]):08X}u, '
                  f'0x{f32_bits(r[1]):08X}u}},  // {r[0]!r}, {r[1]!r}')

    print('// crop: {x, y, u, v, w, h, x\' bits, y\' bits}')
    for case in CROP_CASES:
        args = [f32(a) for a in case]
        r = crop(*args)
        xs = ', '.join(flt(a) for a in args)
        print(f'    {{{xs}, 0x{f32_bits(r[0]):08X}u, 0x{f32_bits(r[1]):08X}u}},  '
              f'// {r[0]!r}, {r[1]!r}')


if __name__ == '__main__':
    main()
