// The project's own sample bitmaps, drawn in code: checkerboards, a labelled grid, a badge with
// transparency, stripes, gradients and text labels for the scenes of the image plane; tin
// labels, floor tiles, a sticker, bricks and a step chart for the shelf scene. The shipped
// scenes use them, written in several formats, and the tests draw their fixtures with the same
// functions.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>
#include <vector>

namespace samples {

// RGBA float, row 0 at the top; every colour is straight (not premultiplied by alpha).
struct Canvas {
    Canvas(int width, int height, const float fill[4]);
    float* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    void fillRect(int x0, int y0, int x1, int y1, const float color[4]);
    // Text in a small built-in bitmap font, each font pixel scale by scale image pixels;
    // (x, y) is the top left corner.
    void text(int x, int y, const std::string& line, int scale, const float color[4]);
    OIIO::ImageBuf image(int channels = 4) const;

    int width, height;
    std::vector<float> rgba;
};

// Size of a text line in image pixels at scale.
int textWidth(const std::string& line, int scale);
int textHeight(int scale);

// cells by cells squares alternating between a and b, a at the top left.
Canvas checker(int size, int cells, const float a[4], const float b[4]);
// 4 by 4 cells of different hues labelled A1 to D4 (columns A to D, rows 1 to 4 from the top).
Canvas labelledGrid(int size);
// A round badge with a ring and a star-like mark, transparent around it.
Canvas badge(int size);
// Diagonal stripes of two colours.
Canvas stripes(int size, int count);
// Red rising to the right, green rising to the top, blue falling to the right; alpha rising
// to the top from 0.1 to 1.
Canvas gradient(int width, int height);
// Grey falling from 1 at the centre to 0 at the inscribed circle.
Canvas radial(int size);
// Red equal to u, green equal to v, with grid lines every 0.25 and "U" and "V" along the axes.
Canvas uvChart(int size);
// A line of text with a shadow, centred on a transparent background width pixels wide.
Canvas label(const std::string& line, int scale, int width);

// The design of a tin's label: the brand, the product below it, and two colours.
struct TinDesign {
    std::string brand, product;
    float body[4], stripe[4];
};
// A label that wraps once round a tin: the design twice side by side (so that a tin turned any
// way shows one whole brand), each half a cream band with the brand, the product above it, a
// stripe and a line of small print below it, between metal rims at the top and the bottom.
Canvas tinLabel(const TinDesign& design, int width, int height);
// tiles by tiles square floor tiles, two glazes in a checkerboard with a slight shade per tile,
// between grout lines grout pixels wide: detail that a receding floor must filter.
Canvas floorTiles(int size, int tiles, int grout);
// The badge with a word across its middle, transparent around it.
Canvas sticker(int size, const std::string& word);
// Courses of bricks in running bond, rows courses high, each brick shaded on its own and
// grained, in light mortar.
Canvas bricks(int size, int rows);
// Two rows of eight steps: greys from black to white above, hues of rising value below.
Canvas stepChart(int width, int height);

// Writes the shipped scenes' bitmaps into folder (created when missing) and answers their file
// names. Throws std::runtime_error when a file cannot be written.
std::vector<std::string> writeSamples(const std::string& folder);

// Writes canvas to path with OpenImageIO, 8 bits per channel except for OpenEXR (float), with
// channels channels (1: grey from r, 3: no alpha, 4). Colours are stored straight.
void write(const Canvas& canvas, const std::string& path, int channels);

}  // namespace samples
