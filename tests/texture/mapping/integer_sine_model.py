#!/usr/bin/env python3
"""Independent model of the sine of large integers: sin(q) rounded correctly to double.

Works in fixed-point integer arithmetic with 700 fractional bits (pi by Machin's formula, the
sine and cosine by their series), so it depends on no platform sine at all. Prints the table
that integer_sine_test.cpp pastes as literals.

    python3 tests/texture/mapping/integer_sine_model.py
"""
import random
import struct
from fractions import Fraction

BITS = 700
ONE = 1 << BITS


def atan_inverse(x):
    """atan(1/x) in fixed point."""
    total, term, n, sign = 0, ONE // x, 1, 1
    while term:
        total += sign * (term // n)
        term //= x * x
        n += 2
        sign = -sign
    return total


PI = 16 * atan_inverse(5) - 4 * atan_inverse(239)
HALF_PI = PI // 2


def series(x, start):
    """sin (start 1) or cos (start 0) of the fixed-point x, |x| <= pi/4."""
    term = x if start == 1 else ONE
    total, n = 0, start
    while term:
        total += term
        term = -term * x // ONE * x // ONE // ((n + 1) * (n + 2))
        n += 2
    return total


def sine(q):
    """sin(q) correctly rounded to double."""
    x = q * ONE
    k = (x + HALF_PI // 2) // HALF_PI  # nearest multiple of pi/2
    r = x - k * HALF_PI
    value = series(r, 1) if k % 2 == 0 else series(r, 0)
    if k % 4 >= 2:
        value = -value
    return float(Fraction(value, ONE))


def double_bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def continued_fraction_numerators(limit):
    """Numerators p of the convergents p/q of pi/2 below limit: integers very near a
    multiple of pi/2."""
    out = []
    h0, h1 = 0, 1
    k0, k1 = 1, 0
    num, den = HALF_PI, ONE
    while True:
        a = num // den
        h0, h1 = h1, a * h1 + h0
        k0, k1 = k1, a * k1 + k0
        if h1 >= limit:
            return out
        out.append(h1)
        num, den = den, num - a * den


def main():
    near47 = continued_fraction_numerators(1 << 47)[-2:]
    near63 = continued_fraction_numerators(1 << 63)[-1:]
    rng = random.Random(2011)
    cases = [1, -1, 2, 3, 710, 1000003, (1 << 47) - 1, -(1 << 47), 1 << 53, (1 << 62) + 12345,
             (1 << 63) - 1, -(1 << 63)]
    cases += near47 + [-n for n in near47] + near63
    cases += [rng.randrange(1 << 40, 1 << 47) * rng.choice([1, -1]) for _ in range(4)]
    print('// {q, bits of sin(q) rounded correctly}')
    for q in cases:
        s = sine(q)
        literal = 'INT64_MIN' if q == -(1 << 63) else f'{q}ll'
        print(f'    {{{literal}, 0x{double_bits(s):016X}ull}},  // {s!r}')


if __name__ == '__main__':
    main()
