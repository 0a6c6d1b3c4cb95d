/*
 * Paints line charts into one float RGB canvas and saves it as an 8-bit image. write makes the
 * canvas tall enough for all panels and calls draw once for each, with the panel's first row. draw
 * maps data to pixels and paints grid, axes, series and legend in that order, so that later
 * strokes cover earlier ones. Text is painted as filled rectangles, and fill and line clip to the
 * canvas before they reach set, which does no check.
 */
#include "bench/chart.h"

#include <OpenImageIO/imageio.h>
#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace chart {
namespace {

constexpr Rgb kWhite{1.0f, 1.0f, 1.0f};
constexpr Rgb kInk{0.12f, 0.12f, 0.14f};
// Channels run from 0 to 1 until save scales them: 0.88 becomes 224.
constexpr Rgb kGrid{0.88f, 0.88f, 0.9f};
// The bitmap font's pixels are drawn this many image pixels wide.
constexpr float kTextScale = 2.0f;

class Canvas {
public:
    // The cast comes first so that the product is computed in std::size_t and not in int.
    Canvas(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(w) * h * 3) {
        fill(0, 0, w, h, kWhite);
    }

    // x1 and y1 are exclusive. Clipping may leave an empty range, which draws nothing.
    void fill(int x0, int y0, int x1, int y1, const Rgb& c) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) set(x, y, c);
        }
    }

    // A line of the given width; dashed lines draw 10 pixels and skip 6.
    void line(double xa, double ya, double xb, double yb, double width, const Rgb& c, bool dashed) {
        const double length = std::hypot(xb - xa, yb - ya);
        // Two steps per pixel of length leave no gaps: 100 pixels take 200 steps. At least one
        // step keeps the division below valid for a line of zero length, which becomes a dot.
        const int steps = std::max(1, static_cast<int>(std::ceil(length * 2.0)));
        const int r = static_cast<int>(std::ceil(width / 2.0));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            // The pattern restarts with each call, so each segment of a dashed series begins with
            // a dash.
            if (dashed && std::fmod(t * length, 16.0) > 10.0) continue;
            const double x = xa + (xb - xa) * t, y = ya + (yb - ya) * t;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    // Stamps a disc at each step. Width 2 gives r = 1 and a limit of 1.25, which
                    // keeps the centre and its four direct neighbours (1) but not the corners (2).
                    if (dx * dx + dy * dy > (width / 2.0) * (width / 2.0) + 0.25) continue;
                    const int px0 = static_cast<int>(std::lround(x)) + dx;
                    const int py0 = static_cast<int>(std::lround(y)) + dy;
                    if (px0 >= 0 && px0 < w && py0 >= 0 && py0 < h) set(px0, py0, c);
                }
            }
        }
    }

    // Text with its top left corner at (x, y).
    void text(double x, double y, const std::string& s, const Rgb& c) {
        // stb_easy_font_print takes a non-const, null-terminated string, hence the copy.
        std::vector<char> chars(s.begin(), s.end());
        chars.push_back('\0');
        std::vector<char> quads(chars.size() * 300 + 1024);
        const int n = stb_easy_font_print(0.0f, 0.0f, chars.data(), nullptr, quads.data(),
                                          static_cast<int>(quads.size()));
        // Each quad is four vertices of three floats and four colour bytes.
        for (int q = 0; q < n; ++q) {
            // A quad takes 4 * 16 = 64 bytes, and a vertex four floats' worth. v[0] and v[1] are
            // the first corner, v[8] and v[9] the third, opposite one; that is enough for an
            // upright rectangle.
            const auto* v = reinterpret_cast<const float*>(quads.data() + q * 64);
            const float qx0 = v[0], qy0 = v[1], qx1 = v[8], qy1 = v[9];
            fill(static_cast<int>(std::lround(x + qx0 * kTextScale)),
                 static_cast<int>(std::lround(y + qy0 * kTextScale)),
                 static_cast<int>(std::lround(x + qx1 * kTextScale)),
                 static_cast<int>(std::lround(y + qy1 * kTextScale)), c);
        }
    }

    static double textWidth(const std::string& s) {
        std::vector<char> chars(s.begin(), s.end());
        chars.push_back('\0');
        return stb_easy_font_width(chars.data()) * kTextScale;
    }

    bool save(const std::string& path, std::string* error) const {
        auto out = OIIO::ImageOutput::create(path);
        if (!out) {
            if (error) *error = "no image writer for " + path;
            return false;
        }
        const OIIO::ImageSpec format(w, h, 3, OIIO::TypeDesc::UINT8);
        std::vector<unsigned char> bytes(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            // Clamped before the conversion, as a value above 1 would not fit in a byte.
            bytes[i] = static_cast<unsigned char>(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255));
        }
        // close is checked too, because a writer may report a failure only when it finishes the
        // file.
        if (!out->open(path, format) || !out->write_image(OIIO::TypeDesc::UINT8, bytes.data()) ||
            !out->close()) {
            if (error) *error = out->geterror();
            return false;
        }
        return true;
    }

private:
    void set(int x, int y, const Rgb& c) {
        float* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }

    // w and h must stay declared before px, since the constructor computes its size from them.
    int w, h;
    std::vector<float> px;
};

std::string tickText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The measured series' line widths: the last one kNarrowest, each one before it kWidthStep wider.
constexpr int kNarrowest = 2;
constexpr int kWidthStep = 2;

void draw(Canvas& canvas, const LineChart& chart, int width, int height, int top0) {
    // The plot area, with room for the title, the axis labels and the legend on the right.
    const double left = 70, top = top0 + 76, right = width - 400.0, bottom = top0 + height - 60.0;
    // xMin lands on left and xMax on right, so the two must differ. With width 1200, left is 70
    // and right 800; on an axis from 0 to 16, x = 4 gives 70 + 0.25 * 730 = 252.5.
    auto X = [&](double x) {
        return left + (x - chart.xMin) / (chart.xMax - chart.xMin) * (right - left);
    };
    // Subtracted from bottom because image rows grow downwards while values grow upwards.
    auto Y = [&](double y) {
        return bottom - (y - chart.yMin) / (chart.yMax - chart.yMin) * (bottom - top);
    };

    canvas.text(left, top0 + 18, chart.title, kInk);
    for (double t : chart.yTicks) {
        canvas.line(left, Y(t), right, Y(t), 1, kGrid, false);
        const std::string s = tickText(t);
        canvas.text(left - 10 - Canvas::textWidth(s), Y(t) - 7, s, kInk);
    }
    for (double t : chart.xTicks) {
        canvas.line(X(t), top, X(t), bottom, 1, kGrid, false);
        const std::string s = tickText(t);
        canvas.text(X(t) - Canvas::textWidth(s) / 2, bottom + 8, s, kInk);
    }
    canvas.line(left, bottom, right, bottom, 2, kInk, false);
    canvas.line(left, top, left, bottom, 2, kInk, false);
    canvas.text((left + right) / 2 - Canvas::textWidth(chart.xLabel) / 2, bottom + 32, chart.xLabel,
                kInk);
    canvas.text(left - 40, top - 30, chart.yLabel, kInk);

    // Counted ahead of drawing, as the first measured series' width depends on how many follow it.
    int solid = 0;
    for (const Series& s : chart.series) solid += s.dashed ? 0 : 1;
    double legendY = top;
    int rank = 0;  // among the measured series
    for (const Series& s : chart.series) {
        // Three measured series get widths 6, 4 and 2. rank advances only for measured ones, so
        // dashed goals in between do not disturb the widths.
        const int width = s.dashed ? 2 : kNarrowest + kWidthStep * (solid - 1 - rank++);
        // Written as i + 1 < size so that an empty series does not wrap the unsigned size; a
        // single point gets a marker but no line.
        for (std::size_t i = 0; i + 1 < s.x.size(); ++i) {
            canvas.line(X(s.x[i]), Y(s.y[i]), X(s.x[i + 1]), Y(s.y[i + 1]), width, s.color,
                        s.dashed);
        }
        if (!s.dashed) {
            const int r = width / 2 + 3;
            for (std::size_t i = 0; i < s.x.size(); ++i) {
                const int cx = static_cast<int>(std::lround(X(s.x[i])));
                const int cy = static_cast<int>(std::lround(Y(s.y[i])));
                // The + 1 makes up for fill's exclusive end: width 4 gives r = 5 and a centred
                // square of 11 pixels.
                canvas.fill(cx - r, cy - r, cx + r + 1, cy + r + 1, s.color);
            }
        }
        canvas.line(right + 20, legendY + 7, right + 50, legendY + 7, width, s.color, s.dashed);
        canvas.text(right + 58, legendY, s.label, kInk);
        legendY += 26;
    }
}

}  // namespace

bool write(const std::vector<LineChart>& charts, int width, int panelHeight,
           const std::string& path, std::string* error) {
    Canvas canvas(width, panelHeight * static_cast<int>(charts.size()));
    for (std::size_t i = 0; i < charts.size(); ++i) {
        draw(canvas, charts[i], width, panelHeight, panelHeight * static_cast<int>(i));
    }
    return canvas.save(path, error);
}

}  // namespace chart
