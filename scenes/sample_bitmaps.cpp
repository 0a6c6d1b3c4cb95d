/*
 * Draws a fixed set of sample bitmaps in memory and writes them into a folder with OpenImageIO.
 * writeSamples drives it: a drawing function returns a finished Canvas of straight, not
 * premultiplied, RGBA floats, and write turns that into an image of the wanted channel count and
 * picks alpha handling and sample type by file extension. Drawing goes through fillRect, which
 * clips, or straight to the pixels; text is itself made of filled rectangles. Row 0 is the top, so
 * code that paints a v coordinate flips it. Pixels depend on the arguments alone, with no state
 * kept between calls.
 */
#include "scenes/sample_bitmaps.h"

#include <OpenImageIO/imagebufalgo.h>

// The font header defines only static functions, not all of which are used here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <stdexcept>

namespace samples {

namespace {

// Undrawn pixels stay fully transparent on a canvas started with this, which badge and label rely
// on.
constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kInk[4] = {0.05f, 0.05f, 0.08f, 1.0f};

// The font's glyphs are 7 font pixels high above the baseline plus descenders.
constexpr int kFontHeight = 8;

void hueToRgb(float hue, float out[3]) {
    const float h = (hue - std::floor(hue)) * 6.0f;
    const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
    // A tiny negative hue can round to a fraction of exactly 1, making h 6; the remainder brings
    // that back to sector 0 instead of reading past the table.
    const int sector = static_cast<int>(h) % 6;
    const float table[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    for (int c = 0; c < 3; ++c) out[c] = table[sector][c];
}

// A number in [0, 1) that depends only on (x, y, seed): the same bitmap on every run and
// every machine, unlike std::rand.
float hashUnit(unsigned x, unsigned y, unsigned seed) {
    // Unsigned products wrap round by definition, which the mixing depends on; signed ones would
    // overflow.
    unsigned h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // A float holds 24 bits exactly, so the largest result is 16777215 / 16777216, still below 1.
    // Keeping more bits could round up to 1.
    return static_cast<float>(h & 0xffffffu) / 16777216.0f;
}

// colour scaled by factor in r, g and b, its alpha kept.
void shade(const float colour[4], float factor, float out[4]) {
    // The factor may exceed 1, as the tiles and bricks pass it, hence the upper limit. There is no
    // lower one, so factors must not be negative.
    for (int c = 0; c < 3; ++c) out[c] = std::min(1.0f, colour[c] * factor);
    out[3] = colour[3];
}

// One half of a tin label, x0 to x0 + width: see tinLabel.
void tinLabelHalf(Canvas& c, const TinDesign& design, int x0, int width) {
    // The layout is in fractions of the height. For 256 rows: rim 12, cream band from 56 to 176,
    // edge 2, so the thin lines cover rows 60 to 61 and 170 to 171.
    const float cream[4] = {0.96f, 0.92f, 0.82f, 1.0f};
    const int h = c.height;
    const int rim = h / 20;
    const int bandTop = h * 7 / 32, bandBottom = h * 11 / 16;
    c.fillRect(x0, bandTop, x0 + width, bandBottom, cream);
    // A thin line of the stripe's colour just inside the band's edges.
    const int edge = std::max(1, h / 96);
    c.fillRect(x0, bandTop + 2 * edge, x0 + width, bandTop + 3 * edge, design.stripe);
    c.fillRect(x0, bandBottom - 3 * edge, x0 + width, bandBottom - 2 * edge, design.stripe);

    // The largest whole scale that fits half the band: 120 / 2 / 8 gives 7. Width plays no part,
    // so the brand must be short enough for half a label or it runs into the other half.
    const int brandScale = std::max(1, (bandBottom - bandTop) / 2 / textHeight(1));
    const int brandX = x0 + (width - textWidth(design.brand, brandScale)) / 2;
    // Capitals fill 7 of the 8 font rows, so a box centred by textHeight leaves them half a font
    // pixel high; brandScale / 2 moves them down by that.
    const int brandY = (bandTop + bandBottom - textHeight(brandScale)) / 2 + brandScale / 2;
    float shadow[4];
    shade(design.body, 0.55f, shadow);
    // The shadow goes first, half a font pixel right and down, because text overwrites what lies
    // under it.
    c.text(brandX + brandScale / 2, brandY + brandScale / 2, design.brand, brandScale, shadow);
    c.text(brandX, brandY, design.brand, brandScale, design.body);

    // Fits the product name into three fifths of the space between rim and band: 44 rows give 26,
    // and 26 / 8 gives scale 3.
    const int productScale = std::max(1, (bandTop - rim) * 3 / 5 / textHeight(1));
    c.text(x0 + (width - textWidth(design.product, productScale)) / 2,
           rim + (bandTop - rim - textHeight(productScale)) / 2 + productScale / 2, design.product,
           productScale, cream);

    // For 256 rows the stripe covers 186 to 203, leaving 40 above the lower rim, of which the
    // small print may take half: 20 / 8 gives scale 2.
    const int stripeTop = bandBottom + h / 24, stripeBottom = stripeTop + h / 14;
    c.fillRect(x0, stripeTop, x0 + width, stripeBottom, design.stripe);
    const std::string print = "NET WT 400 G - KEEP COOL AND DRY";
    const int printScale = std::max(1, (h - rim - stripeBottom) / 2 / textHeight(1));
    c.text(x0 + (width - textWidth(print, printScale)) / 2,
           stripeBottom + (h - rim - stripeBottom - textHeight(printScale)) / 2 + printScale / 2,
           print, printScale, cream);
}

}  // namespace

Canvas::Canvas(int width, int height, const float fill[4])
    : width(width), height(height), rgba(static_cast<std::size_t>(width) * height * 4) {
    // Steps by whole pixels, copying four floats at a time; a canvas of no pixels skips the loop.
    for (std::size_t p = 0; p < rgba.size(); p += 4) std::copy(fill, fill + 4, &rgba[p]);
}

// x1 and y1 are exclusive, so rectangles sharing an edge value meet without overlap. Parts outside
// the canvas are cut off, and an empty or reversed rectangle draws nothing. The colour replaces
// all four channels; nothing is blended, even with an alpha below 1.
void Canvas::fillRect(int x0, int y0, int x1, int y1, const float color[4]) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) std::copy(color, color + 4, at(x, y));
    }
}

// Draws line with its top left corner at (x, y), scale pixels to a font pixel. What falls outside
// the canvas is clipped by fillRect, so x and y may be negative.
void Canvas::text(int x, int y, const std::string& line, int scale, const float color[4]) {
    // The font function takes a non-const, null-terminated string, hence the copy.
    std::vector<char> chars(line.begin(), line.end());
    chars.push_back('\0');
    // 4 vertices of 16 bytes per quad; 270 quads cover about 30 characters.
    std::vector<unsigned char> quads(line.size() * 4 * 16 * 40 + 64);
    // Stored by the font code in the vertices but not read back: the loop below uses positions
    // only and paints with color.
    unsigned char rgbaBytes[4] = {255, 255, 255, 255};
    const int count = stb_easy_font_print(0.0f, 0.0f, chars.data(), rgbaBytes, quads.data(),
                                          static_cast<int>(quads.size()));
    for (int q = 0; q < count; ++q) {
        // A quad takes 64 bytes, and its third vertex, 32 bytes in, is the corner opposite the
        // first, so these two give the whole rectangle.
        const float* v0 = reinterpret_cast<const float*>(&quads[static_cast<std::size_t>(q) * 64]);
        const float* v2 =
            reinterpret_cast<const float*>(&quads[static_cast<std::size_t>(q) * 64 + 32]);
        // Corners are rounded rather than sizes, so quads that share an edge still meet after
        // scaling.
        fillRect(x + static_cast<int>(std::lround(v0[0] * scale)),
                 y + static_cast<int>(std::lround(v0[1] * scale)),
                 x + static_cast<int>(std::lround(v2[0] * scale)),
                 y + static_cast<int>(std::lround(v2[1] * scale)), color);
    }
}

// channels is 1 to 4: 1 takes red alone, which suits only grey canvases, and 3 drops the alpha.
OIIO::ImageBuf Canvas::image(int channels) const {
    // The pixels can start uninitialised because the loop below writes each of them.
    OIIO::ImageBuf buf(OIIO::ImageSpec(width, height, channels, OIIO::TypeDesc::FLOAT),
                       OIIO::InitializePixels::No);
    float* out = static_cast<float*>(buf.localpixels());
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t p = 0; p < count; ++p) {
        for (int c = 0; c < channels; ++c) {
            out[p * channels + c] = rgba[p * 4 + (channels == 1 ? 0 : c)];
        }
    }
    // premult, called by write, multiplies by the channel that the spec marks as alpha.
    if (channels == 4) buf.specmod().alpha_channel = 3;
    return buf;
}

// Measured in font pixels and then multiplied, so the width at scale 1 can serve as a divisor when
// a scale is sought.
int textWidth(const std::string& line, int scale) {
    std::vector<char> chars(line.begin(), line.end());
    chars.push_back('\0');
    return stb_easy_font_width(chars.data()) * scale;
}

int textHeight(int scale) { return kFontHeight * scale; }

// Colour a has the top left cell. size should be a multiple of cells, or the rest of the division
// stays a strip of a at the right and bottom; an even number of cells lets copies join without a
// break in the pattern.
Canvas checker(int size, int cells, const float a[4], const float b[4]) {
    Canvas c(size, size, a);
    const int cell = size / cells;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            if ((i + j) % 2) c.fillRect(i * cell, j * cell, (i + 1) * cell, (j + 1) * cell, b);
        }
    }
    return c;
}

Canvas labelledGrid(int size) {
    Canvas c(size, size, kWhite);
    const int cell = size / 4;
    const int scale = std::max(1, cell / 24);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float colour[4] = {0, 0, 0, 1};
            hueToRgb((j * 4 + i) / 16.0f, colour);
            // Lifts the channels from 0..1 to 0.35..0.9, so that the dark ink stays readable on
            // every hue.
            for (int k = 0; k < 3; ++k) colour[k] = 0.35f + 0.55f * colour[k];
            c.fillRect(i * cell + 2, j * cell + 2, (i + 1) * cell - 2, (j + 1) * cell - 2, colour);
            const std::string name = std::string(1, static_cast<char>('A' + i)) +
                                     std::string(1, static_cast<char>('1' + j));
            c.text(i * cell + (cell - textWidth(name, scale)) / 2,
                   j * cell + (cell - textHeight(scale)) / 2, name, scale, kInk);
        }
    }
    return c;
}

// Classifies pixel centres by their distance d from the middle, 1 being the rim: outside it they
// stay transparent, then come a ring, a star and a body that is slightly transparent. Edges are
// hard, without blending.
Canvas badge(int size) {
    Canvas c(size, size, kClear);
    const double r = size * 0.5;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            const double d = std::sqrt(dx * dx + dy * dy) / r;
            if (d > 1.0) continue;
            const double angle = std::atan2(dy, dx);
            // The star's radius swings between 0.3 and 0.6 in five lobes, one pointing right, and
            // so stays clear of the ring at 0.85.
            const double star = 0.45 + 0.15 * std::cos(5.0 * angle);
            float* p = c.at(x, y);
            if (d > 0.85) {
                const float ring[4] = {0.95f, 0.75f, 0.2f, 1.0f};
                std::copy(ring, ring + 4, p);
            } else if (d < star) {
                const float mark[4] = {1.0f, 0.95f, 0.8f, 1.0f};
                std::copy(mark, mark + 4, p);
            } else {
                const float body[4] = {0.15f, 0.35f, 0.75f, 0.85f};
                std::copy(body, body + 4, p);
            }
        }
    }
    return c;
}

// The period is measured along x + y, which slants the stripes by 45 degrees. With size 256 and
// count 8 it is 64 pixels, 32 of each colour, and a side holds 4 periods. An even count keeps that
// number whole, so copies tile.
Canvas stripes(int size, int count) {
    const float a[4] = {0.95f, 0.9f, 0.8f, 1.0f};
    const float b[4] = {0.2f, 0.45f, 0.4f, 1.0f};
    Canvas c(size, size, a);
    const double period = 2.0 * size / count;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double t = std::fmod(x + y, period) / period;
            if (t >= 0.5) std::copy(b, b + 4, c.at(x, y));
        }
    }
    return c;
}

Canvas gradient(int width, int height) {
    Canvas c(width, height, kClear);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampled at pixel centres, with v growing upwards: the top row has the largest v.
            const float u = (x + 0.5f) / width, v = 1.0f - (y + 0.5f) / height;
            float* p = c.at(x, y);
            p[0] = u;
            p[1] = v;
            p[2] = 1.0f - u;
            // Alpha stays above 0.1, so the colour can still be recovered after write
            // premultiplies it for OpenEXR.
            p[3] = 0.1f + 0.9f * v;
        }
    }
    return c;
}

// Brightness falls from the centre to 0 at the middle of the sides. Corners lie farther out, where
// the formula would give about -0.41, hence the limit at 0. The colour channels are equal, so
// saving red alone loses nothing.
Canvas radial(int size) {
    Canvas c(size, size, kClear);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            const float g =
                static_cast<float>(std::max(0.0, 1.0 - 2.0 * std::sqrt(dx * dx + dy * dy)));
            float* p = c.at(x, y);
            p[0] = p[1] = p[2] = g;
            p[3] = 1.0f;
        }
    }
    return c;
}

// Red holds u and green v, growing upwards, so a rendered colour can be read back as a coordinate
// except under the white lines and letters.
Canvas uvChart(int size) {
    Canvas c(size, size, kClear);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float* p = c.at(x, y);
            p[0] = (x + 0.5f) / size;
            p[1] = 1.0f - (y + 0.5f) / size;
            p[2] = 0.25f;
            p[3] = 1.0f;
        }
    }
    const int line = std::max(1, size / 128);
    for (int k = 0; k <= 4; ++k) {
        // The last line would start at size and be clipped away; the limit moves it inside. At
        // size 256 the lines start at 0, 64, 128, 192 and 254.
        const int at = std::min(size - line, k * size / 4);
        c.fillRect(at, 0, at + line, size, kWhite);
        c.fillRect(0, at, size, at + line, kWhite);
    }
    const int scale = std::max(1, size / 64);
    // The letters stand where their axes end: U at the right of the bottom edge, V at the top of
    // the left one.
    c.text(size - textWidth("U", scale) - 2 * scale, size - textHeight(scale) - scale, "U", scale,
           kWhite);
    c.text(2 * scale, scale, "V", scale, kWhite);
    return c;
}

// The height follows from the scale, 8 * 2 + 2 * 2 = 20 rows at scale 2, but the width is the
// caller's: a longer line loses both ends. At scale 1 the shadow's offset is 0 and the white text
// covers it.
Canvas label(const std::string& line, int scale, int width) {
    const int pad = scale;
    Canvas c(width, textHeight(scale) + 2 * pad, kClear);
    const int x = (width - textWidth(line, scale)) / 2;
    c.text(x + scale / 2, pad + scale / 2, line, scale, kInk);
    c.text(x, pad, line, scale, kWhite);
    return c;
}

// The design is drawn twice, side by side, and the rims afterwards, over both halves.
Canvas tinLabel(const TinDesign& design, int width, int height) {
    Canvas c(width, height, design.body);
    for (int half = 0; half < 2; ++half) {
        tinLabelHalf(c, design, half * width / 2, width / 2);
    }
    // The rims: bare metal with a darker rib, as the label's edges meet the tin's seams.
    const float metal[4] = {0.78f, 0.79f, 0.8f, 1.0f};
    const float rib[4] = {0.5f, 0.52f, 0.55f, 1.0f};
    const int rim = height / 20, line = std::max(1, height / 128);
    c.fillRect(0, 0, width, rim, metal);
    c.fillRect(0, height - rim, width, height, metal);
    c.fillRect(0, rim / 2, width, rim / 2 + line, rib);
    c.fillRect(0, height - rim / 2 - line, width, height - rim / 2, rib);
    return c;
}

// size should be a multiple of tiles, and tiles even, for the glazes to keep alternating across
// copies. With 512, 4 and 4, the first tile fills 2 to 125 of its 128 pixels. Glazes vary in
// brightness from 0.93 to 1.03.
Canvas floorTiles(int size, int tiles, int grout) {
    const float groutColour[4] = {0.42f, 0.41f, 0.39f, 1.0f};
    const float glazes[2][4] = {{0.88f, 0.84f, 0.76f, 1.0f}, {0.64f, 0.33f, 0.22f, 1.0f}};
    Canvas c(size, size, groutColour);
    const int tile = size / tiles;
    for (int j = 0; j < tiles; ++j) {
        for (int i = 0; i < tiles; ++i) {
            float glaze[4];
            shade(glazes[(i + j) % 2], 0.93f + 0.1f * hashUnit(i, j, 1), glaze);
            // Half the grout on each side of a tile, so that copies side by side join evenly.
            const int x0 = i * tile + grout / 2, y0 = j * tile + grout / 2;
            c.fillRect(x0, y0, x0 + tile - grout, y0 + tile - grout, glaze);
        }
    }
    return c;
}

Canvas sticker(int size, const std::string& word) {
    Canvas c = badge(size);
    const float red[4] = {0.78f, 0.08f, 0.1f, 1.0f};
    // Limits the word to three tenths of the side, the star's narrowest diameter in badge, unless
    // scale 1 is already wider. The word's width is a divisor, so the word must not be empty.
    const int scale = std::max(1, size * 3 / 10 / textWidth(word, 1));
    c.text((size - textWidth(word, scale)) / 2 + scale / 2,
           (size - textHeight(scale)) / 2 + scale / 2, word, scale, red);
    return c;
}

// A brick is two courses long. With size 512 and 8 rows, a course is 64, a brick 128, a joint 6
// and a row 4 bricks. Use an even number of rows that divides size: then bricks fill the width and
// the half-brick shift alternates across copies.
Canvas bricks(int size, int rows) {
    const float mortar[4] = {0.74f, 0.72f, 0.67f, 1.0f};
    const float clay[4] = {0.62f, 0.3f, 0.21f, 1.0f};
    Canvas c(size, size, mortar);
    const int course = size / rows, brick = 2 * course, joint = std::max(1, course / 10);
    const int perRow = size / brick;
    for (int row = 0; row < rows; ++row) {
        // Every other course starts half a brick on, and its last brick wraps round to the left
        // edge, so that the bitmap tiles.
        const int offset = (row % 2) * brick / 2;
        for (int k = 0; k < perRow; ++k) {
            float tone[4];
            shade(clay, 0.8f + 0.35f * hashUnit(k, row, 2), tone);
            const int y0 = row * course + joint / 2, y1 = y0 + course - joint;
            // x may pass the right edge: the last brick of a shifted row runs from 451 to 572, and
            // x % size puts 512 to 572 in columns 0 to 60. fillRect would clip that part instead.
            for (int x = offset + k * brick + joint / 2; x < offset + (k + 1) * brick - joint / 2;
                 ++x) {
                for (int y = y0; y < y1; ++y) {
                    // Varies single pixels on top of the brick's tone; the separate seed keeps the
                    // two patterns unrelated.
                    const float grain = 0.92f + 0.16f * hashUnit(x, y, 3);
                    shade(tone, grain, c.at(x % size, y));
                }
            }
        }
    }
    return c;
}

Canvas stepChart(int width, int height) {
    Canvas c(width, height, kClear);
    const int steps = 8;
    for (int k = 0; k < steps; ++k) {
        // Both edges come from the same formula, so steps meet exactly and the last ends at width
        // even when 8 does not divide it.
        const int x0 = k * width / steps, x1 = (k + 1) * width / steps;
        // Divided by steps - 1 so that the greys reach 1; the hue below is divided by steps, since
        // a hue of 1 would repeat the red of 0.
        const float t = static_cast<float>(k) / (steps - 1);
        const float grey[4] = {t, t, t, 1.0f};
        c.fillRect(x0, 0, x1, height / 2, grey);
        float hue[4] = {0, 0, 0, 1};
        hueToRgb(static_cast<float>(k) / steps, hue);
        for (int i = 0; i < 3; ++i) hue[i] *= 0.3f + 0.7f * t;
        c.fillRect(x0, height / 2, x1, height, hue);
    }
    return c;
}

// Throws std::runtime_error with the library's message when the file cannot be written. The
// extension is compared by case, so ".EXR" would take the other branch.
void write(const Canvas& canvas, const std::string& path, int channels) {
    OIIO::ImageBuf buf = canvas.image(channels);
    const bool exr = std::filesystem::path(path).extension() == ".exr";
    if (exr) {
        // OpenEXR holds premultiplied colour, whatever a header says.
        OIIO::ImageBufAlgo::premult(buf, buf);
    } else {
        // The other formats hold the canvas's straight colour as it is.
        buf.specmod().attribute("oiio:UnassociatedAlpha", 1);
    }
    // Floats keep the OpenEXR values unrounded; the other formats get 8 bits.
    buf.set_write_format(exr ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8);
    if (!buf.write(path)) throw std::runtime_error("cannot write " + path + ": " + buf.geterror());
}

// Returns the names relative to folder, in the order written. A failure throws and leaves the
// files already written in place.
std::vector<std::string> writeSamples(const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    auto put = [&](const Canvas& c, const std::string& name, int channels) {
        write(c, (std::filesystem::path(folder) / name).string(), channels);
        // Reached only once write has succeeded, so a name in the list stands for a written file.
        names.push_back(name);
    };
    const float light[4] = {0.92f, 0.92f, 0.9f, 1.0f};
    const float dark[4] = {0.2f, 0.22f, 0.28f, 1.0f};
    const float warm[4] = {0.95f, 0.55f, 0.25f, 1.0f};
    const float deep[4] = {0.15f, 0.1f, 0.3f, 1.0f};
    // This and the next one both have cells of 32 pixels: 256 / 8 and 64 / 2.
    put(checker(256, 8, light, dark), "checker.png", 3);
    put(checker(64, 2, warm, deep), "checker_warm.tif", 3);
    put(labelledGrid(512), "grid.tif", 3);
    put(badge(128), "badge.png", 4);
    put(stripes(256, 8), "stripes.jpg", 3);
    put(gradient(256, 256), "gradient.exr", 4);
    put(radial(256), "radial.png", 1);
    put(uvChart(256), "uv.png", 3);
    const std::pair<const char*, const char*> labels[] = {
        {"label_repeat.png", "REPEAT + ROTATE"},
        {"label_crop.png", "CROP"},
        {"label_place.png", "PLACE, TILE, JITTER"},
        {"label_noise.png", "UV NOISE"},
        {"label_connect.png", "DERIVED OUTPUTS"},
        {"label_invert.png", "INVERT WITH ALPHA"},
        {"label_invert_rgb.png", "INVERT RGB ONLY"},
        {"label_max.png", "3DS MAX ORDER"},
        {"label_maya.png", "MAYA ORDER"},
        {"label_nouvw.png", "NO UVW COLOR"}};
    for (const auto& [file, text] : labels) put(label(text, 2, 256), file, 4);

    // The shelf scene's: a label for each tin, the floor, the decal, the wall, the two orders.
    const TinDesign tins[] = {
        {"RUBELLO", "PEELED TOMATOES", {0.72f, 0.1f, 0.09f, 1}, {0.2f, 0.45f, 0.15f, 1}},
        {"SOLVANE", "SWEET CORN", {0.95f, 0.72f, 0.1f, 1}, {0.1f, 0.35f, 0.2f, 1}},
        {"VERDINA", "GARDEN PEAS", {0.18f, 0.5f, 0.2f, 1}, {0.9f, 0.8f, 0.2f, 1}},
        {"MAREVO", "SARDINES IN OIL", {0.1f, 0.3f, 0.65f, 1}, {0.85f, 0.2f, 0.15f, 1}},
        {"PLUMARO", "PLUMS IN SYRUP", {0.42f, 0.15f, 0.5f, 1}, {0.95f, 0.7f, 0.2f, 1}},
        {"ARANZO", "PEACH HALVES", {0.95f, 0.45f, 0.1f, 1}, {0.25f, 0.5f, 0.2f, 1}},
        {"CAFFIRO", "BAKED BEANS", {0.45f, 0.27f, 0.14f, 1}, {0.9f, 0.6f, 0.15f, 1}},
        {"TEALIS", "COCONUT MILK", {0.05f, 0.5f, 0.5f, 1}, {0.95f, 0.95f, 0.9f, 1}}};
    for (std::size_t k = 0; k < std::size(tins); ++k) {
        // File numbers start at 1, so the first design becomes tin_1.png.
        put(tinLabel(tins[k], 1024, 256), "tin_" + std::to_string(k + 1) + ".png", 3);
    }
    put(floorTiles(512, 4, 4), "floor_tiles.png", 3);
    put(sticker(256, "NEW"), "sticker.png", 4);
    put(bricks(512, 8), "bricks.jpg", 3);
    // OpenEXR, read as stored: the steps are even in the linear values that the colour stage
    // inverts and multiplies, so that the two orders split the chart at its middle.
    put(stepChart(256, 128), "steps.exr", 3);
    // Twice the scale and width of the labels above, which makes the captions 512 by 40 pixels.
    put(label("3DS MAX ORDER", 4, 512), "caption_max.png", 4);
    put(label("MAYA ORDER", 4, 512), "caption_maya.png", 4);
    return names;
}

}  // namespace samples
