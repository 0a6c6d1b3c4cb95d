#!/usr/bin/env python3
"""The bitmaps of the corpus test that OpenImageIO cannot write with the feature they show.

    tests/render/images/bitmap_corpus.py FOLDER

writes into FOLDER every PNG colour type and bit depth (palettes with and without tRNS,
interlaced files), GIF (opaque, and with a transparent index), BMP, Targa, Radiance HDR and a
CMYK JPEG, each from small encoders of its own (zlib for PNG's deflate), and FOLDER/manifest.json,
which lists for every file how it was made and the values it stores: per texel r, g, b and
alpha as the file holds them (integer codes of "max", or floats), colour straight. The JPEG is
lossy: its values are the ones encoded, which the test replaces by the file's decoded values.
"""

import json
import math
import os
import struct
import sys
import zlib

SIZE = 16  # every file is SIZE x SIZE texels, each texel different


def texels():
    return range(SIZE * SIZE)


# --- PNG ----------------------------------------------------------------------------------


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png_row(samples, depth):
    """One filtered row (filter type 0) of samples of depth bits, packed as PNG packs them."""
    out = bytearray([0])
    if depth == 16:
        for s in samples:
            out += struct.pack(">H", s)
    elif depth == 8:
        out += bytes(samples)
    else:
        per_byte = 8 // depth
        for i in range(0, len(samples), per_byte):
            byte = 0
            for k in range(per_byte):
                s = samples[i + k] if i + k < len(samples) else 0
                byte |= s << (8 - depth * (k + 1))
            out.append(byte)
    return bytes(out)


def write_png(path, rows, depth, colour_type, palette=None, trns=None, interlaced=False,
              chunks=()):
    """rows: SIZE rows of texels, each a tuple of samples (one for grey or palette)."""
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    if interlaced:
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, width, dx), range(y0, height, dy)
            if not xs or not ys:
                continue
            for y in ys:
                raw += png_row([s for x in xs for s in rows[y][x]], depth)
    else:
        for row in rows:
            raw += png_row([s for texel in row for s in texel], depth)
    data = b"\x89PNG\r\n\x1a\n"
    data += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                           1 if interlaced else 0))
    for kind, body in chunks:
        data += png_chunk(kind, body)
    if palette is not None:
        data += png_chunk(b"PLTE", bytes(c for entry in palette for c in entry))
    if trns is not None:
        data += png_chunk(b"tRNS", trns)
    data += png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def grid(texel):
    return [[texel(y * SIZE + x) for x in range(SIZE)] for y in range(SIZE)]


def spread(i, salt, top):
    """A value in [0, top] of texel i, different for each salt, reaching 0 and top."""
    if i == 0:
        return 0 if salt % 2 == 0 else top
    if i == 1:
        return top if salt % 2 == 0 else 0
    return (i * (2 * salt + 7) * 2654435761 + salt * 40503) % (top + 1)


def png_files(folder, entries):
    # Grey at every bit depth: the stored sample v of d bits stands for v / (2^d - 1).
    for depth in (1, 2, 4, 8, 16):
        top = (1 << depth) - 1
        values = [spread(i, 1, top) for i in texels()]
        name = f"png_grey{depth}.png"
        write_png(os.path.join(folder, name), grid(lambda i: (values[i],)), depth, 0)
        entries.append(entry(name, f"PNG encoder: grey, {depth} bits", top,
                             [(v, v, v, top) for v in values]))
    # Grey with alpha, RGB and RGBA at 8 and 16 bits.
    for depth in (8, 16):
        top = (1 << depth) - 1
        for colour_type, kind, channels in ((4, "ga", 2), (2, "rgb", 3), (6, "rgba", 4)):
            samples = [tuple(spread(i, c + 2, top) for c in range(channels)) for i in texels()]
            name = f"png_{kind}{depth}.png"
            write_png(os.path.join(folder, name), grid(lambda i: samples[i]), depth, colour_type)
            entries.append(entry(name, f"PNG encoder: {kind.upper()}, {depth} bits", top,
                                 [as_rgba(s, top) for s in samples]))
    # Grey with a transparent grey level (tRNS): that level reads with alpha 0.
    values = [spread(i, 3, 255) for i in texels()]
    key = values[5]
    write_png(os.path.join(folder, "png_grey8_trns.png"), grid(lambda i: (values[i],)), 8, 0,
              trns=struct.pack(">H", key))
    entries.append(entry("png_grey8_trns.png", "PNG encoder: grey, 8 bits, tRNS grey key", 255,
                         [(v, v, v, 0 if v == key else 255) for v in values]))
    # Palettes of 1, 2, 4 and 8 bits, with and without tRNS.
    for depth, with_trns in ((1, False), (2, True), (4, False), (4, True), (8, False),
                             (8, True)):
        count = 1 << depth
        palette = [(spread(k, 5, 255), spread(k, 6, 255), spread(k, 7, 255)) for k in
                   range(count)]
        alphas = [spread(k, 8, 255) for k in range(count)]
        # tRNS may list fewer entries than the palette: the rest are opaque.
        listed = max(1, count - 3) if with_trns else 0
        indices = [(i * 37 + 11) % count for i in texels()]
        name = f"png_palette{depth}{'_trns' if with_trns else ''}.png"
        write_png(os.path.join(folder, name), grid(lambda i: (indices[i],)), depth, 3,
                  palette=palette, trns=bytes(alphas[:listed]) if with_trns else None)
        entries.append(entry(
            name, f"PNG encoder: palette, {depth} bits" + (", tRNS" if with_trns else ""), 255,
            [palette[k] + ((alphas[k] if k < listed else 255),) for k in indices]))
    # Interlaced (Adam7): RGBA 8, grey 2 bits (packed passes), RGB 16.
    for name, depth, colour_type, channels in (("png_rgba8_interlaced.png", 8, 6, 4),
                                               ("png_grey2_interlaced.png", 2, 0, 1),
                                               ("png_rgb16_interlaced.png", 16, 2, 3)):
        top = (1 << depth) - 1
        samples = [tuple(spread(i, c + 9, top) for c in range(channels)) for i in texels()]
        write_png(os.path.join(folder, name), grid(lambda i: samples[i]), depth, colour_type,
                  interlaced=True)
        entries.append(entry(name, f"PNG encoder: Adam7 interlaced, {depth} bits, colour type "
                             f"{colour_type}", top, [as_rgba(s, top) for s in samples]))
    # An sRGB chunk says what PNG files are taken to be anyway.
    samples = [(spread(i, 12, 255), spread(i, 13, 255), spread(i, 14, 255)) for i in texels()]
    write_png(os.path.join(folder, "png_rgb8_srgb_chunk.png"), grid(lambda i: samples[i]), 8, 2,
              chunks=[(b"sRGB", b"\x00")])
    entries.append(entry("png_rgb8_srgb_chunk.png", "PNG encoder: RGB, 8 bits, sRGB chunk", 255,
                         [as_rgba(s, 255) for s in samples]))


def as_rgba(samples, top):
    if len(samples) == 1:
        return (samples[0],) * 3 + (top,)
    if len(samples) == 2:
        return (samples[0],) * 3 + (samples[1],)
    if len(samples) == 3:
        return tuple(samples) + (top,)
    return tuple(samples)


def entry(name, made, top, rgba, space="sRGB", lossy=False):
    return {"file": name, "made": made, "width": SIZE, "height": SIZE, "max": top,
            "space": space, "lossy": lossy, "rgba": [v for t in rgba for v in t]}


# --- GIF ----------------------------------------------------------------------------------


def lzw_literals(indices, min_code_size=8):
    """LZW data of GIF that sends every index as a literal code, with a clear code before the
    table would grow past 9-bit codes: valid for every decoder, and simple."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes = []
    for start in range(0, len(indices), 200):
        codes.append(clear)
        codes.extend(indices[start:start + 200])
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def write_gif(path, palette, indices, transparent=None):
    data = b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF7, 0, 0)  # 256-entry global table
    data += bytes(c for entry in palette for c in entry)
    if transparent is not None:
        data += b"\x21\xf9\x04" + struct.pack("<BHB", 0x01, 0, transparent) + b"\x00"
    data += b"\x2c" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
    data += lzw_literals(indices) + b"\x3b"
    with open(path, "wb") as f:
        f.write(data)


def gif_files(folder, entries):
    palette = [(spread(k, 15, 255), spread(k, 16, 255), spread(k, 17, 255)) for k in range(256)]
    indices = [(i * 167 + 3) % 256 for i in texels()]
    write_gif(os.path.join(folder, "gif_opaque.gif"), palette, indices)
    entries.append(entry("gif_opaque.gif", "GIF encoder: 256 colours, literal LZW codes", 255,
                         [palette[k] + (255,) for k in indices]))
    transparent = indices[9]
    write_gif(os.path.join(folder, "gif_transparent.gif"), palette, indices, transparent)
    # The transparent index stands for no colour: OpenImageIO reads it as (0, 0, 0, 0).
    entries.append(entry("gif_transparent.gif", "GIF encoder: 256 colours, transparent index",
                         255, [(0, 0, 0, 0) if k == transparent else palette[k] + (255,)
                               for k in indices]))


# --- BMP, Targa ---------------------------------------------------------------------------


def write_bmp(path, rgb, palette=None, indices=None):
    bits = 8 if palette else 24
    row_bytes = (SIZE * bits // 8 + 3) & ~3
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) if palette else b""
    pixels = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = bytearray()
        for x in range(SIZE):
            if palette:
                row.append(indices[y * SIZE + x])
            else:
                r, g, b = rgb[y * SIZE + x]
                row += bytes((b, g, r))
        pixels += row + bytes(row_bytes - len(row))
    offset = 14 + 40 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, bits, 0, len(pixels), 2835, 2835,
                       len(palette) if palette else 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + table + pixels)


def write_tga(path, rgba, alpha, rle):
    """True colour Targa: 32 bits with alpha, top-left origin, or 24 bits bottom-left."""
    depth = 32 if alpha else 24
    descriptor = (8 | 0x20) if alpha else 0
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, SIZE, SIZE,
                         depth, descriptor)
    rows = range(SIZE) if alpha else reversed(range(SIZE))
    body = bytearray()
    for y in rows:
        line = []
        for x in range(SIZE):
            r, g, b, a = rgba[y * SIZE + x]
            line.append(bytes((b, g, r, a)) if alpha else bytes((b, g, r)))
        if rle:
            # Runs of two equal texels as run packets, the rest as raw packets.
            x = 0
            while x < SIZE:
                if x + 1 < SIZE and line[x] == line[x + 1]:
                    body += bytes([0x80 | 1]) + line[x]
                    x += 2
                else:
                    body += bytes([0]) + line[x]
                    x += 1
        else:
            body += b"".join(line)
    with open(path, "wb") as f:
        f.write(header + body)


def bmp_tga_files(folder, entries):
    rgb = [(spread(i, 18, 255), spread(i, 19, 255), spread(i, 20, 255)) for i in texels()]
    write_bmp(os.path.join(folder, "bmp_rgb24.bmp"), rgb)
    entries.append(entry("bmp_rgb24.bmp", "BMP encoder: 24 bits, bottom-up", 255,
                         [c + (255,) for c in rgb]))
    palette = [(spread(k, 21, 255), spread(k, 22, 255), spread(k, 23, 255)) for k in range(256)]
    indices = [(i * 73 + 19) % 256 for i in texels()]
    write_bmp(os.path.join(folder, "bmp_palette8.bmp"), None, palette, indices)
    entries.append(entry("bmp_palette8.bmp", "BMP encoder: 8-bit palette", 255,
                         [palette[k] + (255,) for k in indices]))
    rgba = [(spread(i, 24, 255), spread(i, 25, 255), spread(i, 26, 255), spread(i, 27, 255))
            for i in texels()]
    rgba[40] = rgba[41]  # a run for the RLE file
    write_tga(os.path.join(folder, "tga_rgba32.tga"), rgba, True, False)
    entries.append(entry("tga_rgba32.tga", "Targa encoder: 32 bits with alpha, top-left", 255,
                         rgba))
    write_tga(os.path.join(folder, "tga_rgb24_rle.tga"), rgba, False, True)
    entries.append(entry("tga_rgb24_rle.tga", "Targa encoder: 24 bits, RLE, bottom-left", 255,
                         [t[:3] + (255,) for t in rgba]))


# --- Radiance HDR -------------------------------------------------------------------------


def write_hdr(path, rgbe, rle):
    data = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + f"-Y {SIZE} +X {SIZE}\n".encode()
    for y in range(SIZE):
        line = rgbe[y * SIZE:(y + 1) * SIZE]
        if rle:
            # New run-length scanlines: each component apart, as raw (non-run) packets.
            data += bytes((2, 2, SIZE >> 8, SIZE & 0xFF))
            for c in range(4):
                data += bytes([SIZE]) + bytes(t[c] for t in line)
        else:
            data += b"".join(bytes(t) for t in line)
    with open(path, "wb") as f:
        f.write(data)


def hdr_files(folder, entries):
    # Mantissas of 128 to 255 (normalised) and exponents around 128 (2^-8 to 2^4); the value
    # of (m, e) is m * 2^(e - 136), as the format's readers decode it.
    rgbe = []
    for i in texels():
        e = 120 + (i * 7) % 13
        rgbe.append((128 + spread(i, 28, 127), spread(i, 29, 255), spread(i, 30, 255), e))
    values = [tuple(math.ldexp(t[c], t[3] - 136) for c in range(3)) + (1.0,) for t in rgbe]
    for name, rle in (("hdr_flat.hdr", False), ("hdr_rle.hdr", True)):
        write_hdr(os.path.join(folder, name), rgbe, rle)
        entries.append(entry(name, "Radiance encoder: RGBE, " + ("run-length scanlines" if rle
                                                                 else "flat scanlines"),
                             0, values, space="linear"))


# --- CMYK JPEG ----------------------------------------------------------------------------

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
          27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37,
          44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
# The luminance Huffman tables of the JPEG standard's annex K.
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
AC_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALUES = bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
    "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a"
    "838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9ca"
    "d2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")


assert sum(DC_BITS) == len(DC_VALUES) and sum(AC_BITS) == len(AC_VALUES) == 162


def huffman_codes(bits, values):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out, self.bits, self.count = bytearray(), 0, 0

    def put(self, value, length):
        for i in reversed(range(length)):
            self.bits = (self.bits << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.bits)
                if self.bits == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.bits, self.count = 0, 0

    def flush(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)


def magnitude(v):
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


def fdct(block):
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += (block[y * 8 + x] * math.cos((2 * x + 1) * u * math.pi / 16) *
                          math.cos((2 * y + 1) * v * math.pi / 16))
            cu = math.sqrt(0.5) if u == 0 else 1.0
            cv = math.sqrt(0.5) if v == 0 else 1.0
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def write_cmyk_jpeg(path, cmyk):
    """Baseline JPEG of four components without subsampling, quantisation 1, and an Adobe
    marker (transform 0) that names them CMYK; stored inverted, as Adobe's files store CMYK."""
    dc, ac = huffman_codes(DC_BITS, DC_VALUES), huffman_codes(AC_BITS, AC_VALUES)
    data = bytearray(b"\xff\xd8")
    data += b"\xff\xee" + struct.pack(">H", 14) + b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0)
    data += b"\xff\xdb" + struct.pack(">HB", 67, 0) + bytes([1] * 64)
    data += b"\xff\xc0" + struct.pack(">HBHHB", 8 + 3 * 4, 8, SIZE, SIZE, 4)
    for c in range(4):
        data += bytes((c + 1, 0x11, 0))
    data += b"\xff\xc4" + struct.pack(">H", 2 + 17 + 12 + 17 + 162)
    data += bytes([0x00] + DC_BITS + DC_VALUES) + bytes([0x10] + AC_BITS) + AC_VALUES
    data += b"\xff\xda" + struct.pack(">HB", 6 + 2 * 4, 4)
    for c in range(4):
        data += bytes((c + 1, 0x00))
    data += bytes((0, 63, 0))
    writer, previous = BitWriter(), [0, 0, 0, 0]
    for by in range(0, SIZE, 8):
        for bx in range(0, SIZE, 8):
            for c in range(4):
                block = [255 - cmyk[(by + y) * SIZE + bx + x][c] - 128 for y in range(8)
                         for x in range(8)]
                coeffs = [int(round(v)) for v in fdct(block)]
                zz = [coeffs[ZIGZAG[k]] for k in range(64)]
                size, bits = magnitude(zz[0] - previous[c])
                previous[c] = zz[0]
                writer.put(*dc[size])
                writer.put(bits, size)
                run = 0
                for k in range(1, 64):
                    if zz[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        writer.put(*ac[0xF0])
                        run -= 16
                    size, bits = magnitude(zz[k])
                    writer.put(*ac[(run << 4) | size])
                    writer.put(bits, size)
                    run = 0
                if run:
                    writer.put(*ac[0x00])
    writer.flush()
    data += writer.out + b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(data)


def jpeg_files(folder, entries):
    # Smooth ramps, which a JPEG of quantisation 1 keeps to a step or two.
    cmyk = [((x * 9) % 256, (y * 11) % 256, ((x + y) * 5) % 256, x * 4)
            for y in range(SIZE) for x in range(SIZE)]
    write_cmyk_jpeg(os.path.join(folder, "jpeg_cmyk.jpg"), cmyk)
    # What was encoded; readers turn CMYK into RGB (r = (1 - c)(1 - k) ...), and the test takes
    # the values that OpenImageIO decodes.
    rgb = [tuple(round((255 - t[c]) * (255 - t[3]) / 255) for c in range(3)) + (255,)
           for t in cmyk]
    entries.append(entry("jpeg_cmyk.jpg", "JPEG encoder: baseline CMYK, Adobe marker", 255, rgb,
                         lossy=True))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    entries = []
    png_files(folder, entries)
    gif_files(folder, entries)
    bmp_tga_files(folder, entries)
    hdr_files(folder, entries)
    jpeg_files(folder, entries)
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(entries, f)


if __name__ == "__main__":
    main()
