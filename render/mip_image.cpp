#include "render/mip_image.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/color_spaces.h"

namespace refhost {

using KivoUtils::AColor;

namespace {

constexpr AColor kNoColor{0.0f, 0.0f, 0.0f, 0.0f};

// Every texel is written right after, so the buffer is not cleared first.
OIIO::ImageBuf newRgba(int width, int height) {
    return OIIO::ImageBuf(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT),
                          OIIO::InitializePixels::No);
}

// Bitmaps are read on the render thread that binds them, while the others render: OpenImageIO's
// own worker pool would only compete with them, so its operations run on the calling thread.
void useCallingThreadOnly() {
    static const bool set = OIIO::attribute("threads", 1);
    (void)set;
}

// The source span [begin, end) that one target texel covers when n source texels shrink to
// m, with the share of each source texel in it.
struct Footprint {
    int first;
    std::vector<double> weights;
};

std::vector<Footprint> boxFootprints(int n, int m) {
    std::vector<Footprint> result(static_cast<std::size_t>(m));
    const double scale = static_cast<double>(n) / m;
    for (int t = 0; t < m; ++t) {
        const double begin = t * scale;
        const double end = (t + 1) * scale;
        Footprint& f = result[static_cast<std::size_t>(t)];
        f.first = static_cast<int>(std::floor(begin));
        const int last = std::min(n, static_cast<int>(std::ceil(end)));
        for (int s = f.first; s < last; ++s) {
            f.weights.push_back((std::min<double>(s + 1, end) - std::max<double>(s, begin)) /
                                scale);
        }
    }
    return result;
}

// Texel index along an axis of size n, or -1 outside it with black wrap.
int wrapIndex(double i, int n, Wrap wrap) {
    if (wrap == Wrap::Periodic) {
        int k = static_cast<int>(i - n * std::floor(i / n));
        return k >= n ? 0 : k;  // rounding can land on n for i just below a multiple of n
    }
    return (i < 0.0 || i >= n) ? -1 : static_cast<int>(i);
}

// Tiling mode of the texture's "tile" parameter, as wrap modes for u and v.
struct TilingWrap {
    Wrap u, v;
};
constexpr TilingWrap kTilingWraps[] = {
    {Wrap::Black, Wrap::Black},        // 0: no tiling
    {Wrap::Periodic, Wrap::Periodic},  // 1: tile in u and v
    {Wrap::Periodic, Wrap::Black},     // 2: tile in u
    {Wrap::Black, Wrap::Periodic},     // 3: tile in v
};
static_assert(sizeof(kTilingWraps) / sizeof(kTilingWraps[0]) == 4, "one entry per tiling mode");

// A name from a file's metadata as a message shows it: printable ASCII, the rest as \xNN, cut
// after 60 characters, so that no file can put control sequences or pages of text in the log.
std::string shownName(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == 60) return out + "...";
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const MipImage> MipImage::read(const std::string& path, const std::string& space,
                                               std::string* error, std::string* note) {
    useCallingThreadOnly();
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::shared_ptr<const MipImage>();
    };
    // Keep stored values as they are: without this hint OpenImageIO premultiplies the colour
    // of formats with straight alpha, such as PNG.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(path, &config);
    if (!input) {
        std::string why = OIIO::geterror();
        return fail(why.empty() ? "cannot open the file" : why);
    }
    // The sizes, channel count and alpha channel of the first image, without its metadata.
    const OIIO::ImageSpec header = input->spec_dimensions(0);
    const int w = header.width, h = header.height, n = header.nchannels;
    if (w <= 0 || h <= 0 || n <= 0 || header.depth > 1) return fail("not a 2D image with pixels");
    std::string from = space;
    if (from.empty()) {
        from = defaultColorSpace(header.format);
        const std::string named = input->spec().get_string_attribute("oiio:ColorSpace");
        if (isUsableFileColorSpace(named)) {
            from = named;
        } else if (!named.empty() && note) {
            *note = "its colour space \"" + shownName(named) +
                    "\" is unknown here (known: " + knownColorSpaces() + "); it is read as " + from;
        }
    }
    std::vector<float> data(static_cast<std::size_t>(w) * h * n);
    if (!input->read_image(0, 0, 0, n, OIIO::TypeDesc::FLOAT, data.data())) {
        std::string why = input->geterror();
        return fail(why.empty() ? "cannot read the pixels" : why);
    }
    input->close();

    int alpha = header.alpha_channel;
    if (alpha < 0 && (n == 2 || n >= 4)) alpha = n == 2 ? 1 : 3;
    int colour[3];
    int found = 0;
    for (int c = 0; c < n && found < 3; ++c) {
        if (c != alpha) colour[found++] = c;
    }
    if (found < 3) colour[1] = colour[2] = colour[0];  // grey

    OIIO::ImageBuf rgba = newRgba(w, h);
    float* out = static_cast<float*>(rgba.localpixels());
    const std::size_t count = static_cast<std::size_t>(w) * h;
    for (std::size_t p = 0; p < count; ++p) {
        const float* in = &data[p * n];
        float* px = &out[p * 4];
        for (int c = 0; c < 3; ++c) px[c] = in[colour[c]];
        px[3] = alpha >= 0 ? in[alpha] : 1.0f;
    }
    // The one place where a bitmap's colours change: the pyramid and every lookup are linear.
    std::string why;
    if (!convertColorSpace(rgba, from, kLinearColorSpace, &why)) return fail(why);
    return fromRgba(rgba);
}

std::shared_ptr<const MipImage> MipImage::fromRgba(const OIIO::ImageBuf& rgba) {
    useCallingThreadOnly();
    OIIO::ROI roi = rgba.roi();
    const int width = roi.width(), height = roi.height();
    if (width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<MipImage> image(new MipImage);
    Level base{width, height, newRgba(width, height), nullptr};
    roi.chbegin = 0;
    roi.chend = 4;
    rgba.get_pixels(roi, OIIO::TypeDesc::FLOAT, base.pixels.localpixels());
    int count = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++count;
    image->levels.reserve(static_cast<std::size_t>(count));
    image->levels.push_back(std::move(base));
    image->levels.back().data =
        static_cast<const float*>(image->levels.back().pixels.localpixels());
    image->buildPyramid();
    return image;
}

// Each level halves the one above (rounding down, at least one texel) with a box filter that
// weights every source texel by the area it shares with the target texel.
void MipImage::buildPyramid() {
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Level& src = levels.back();  // stays put: levels has room for every level
        const int w = std::max(1, src.width / 2), h = std::max(1, src.height / 2);
        const std::vector<Footprint> fx = boxFootprints(src.width, w);
        const std::vector<Footprint> fy = boxFootprints(src.height, h);
        Level dst{w, h, newRgba(w, h), nullptr};
        float* out = static_cast<float*>(dst.pixels.localpixels());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double sum[4] = {0.0, 0.0, 0.0, 0.0};
                const Footprint& row = fy[static_cast<std::size_t>(y)];
                const Footprint& col = fx[static_cast<std::size_t>(x)];
                for (std::size_t j = 0; j < row.weights.size(); ++j) {
                    const float* line =
                        src.data + static_cast<std::size_t>(row.first + j) * src.width * 4;
                    for (std::size_t i = 0; i < col.weights.size(); ++i) {
                        const float* px = line + (col.first + i) * 4;
                        const double weight = row.weights[j] * col.weights[i];
                        for (int c = 0; c < 4; ++c) sum[c] += weight * px[c];
                    }
                }
                float* px = out + (static_cast<std::size_t>(y) * w + x) * 4;
                for (int c = 0; c < 4; ++c) px[c] = static_cast<float>(sum[c]);
            }
        }
        // Take the pointer where the level ends up: moving an ImageBuf need not keep its memory.
        levels.push_back(std::move(dst));
        levels.back().data = static_cast<const float*>(levels.back().pixels.localpixels());
    }
}

AColor MipImage::texel(int level, int x, int y) const {
    const Level& l = levels[static_cast<std::size_t>(level)];
    const float* px = l.data + (static_cast<std::size_t>(y) * l.width + x) * 4;
    return AColor{px[0], px[1], px[2], px[3]};
}

AColor MipImage::bilinear(int level, double u, double v, Wrap wrapU, Wrap wrapV) const {
    const Level& l = levels[static_cast<std::size_t>(level)];
    // Texel centres sit at half-integer positions; rows count down from the top.
    const double x = u * l.width - 0.5;
    const double y = (1.0 - v) * l.height - 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double fx = x - x0, fy = y - y0;
    const int xs[2] = {wrapIndex(x0, l.width, wrapU), wrapIndex(x0 + 1.0, l.width, wrapU)};
    const int ys[2] = {wrapIndex(y0, l.height, wrapV), wrapIndex(y0 + 1.0, l.height, wrapV)};
    const double wx[2] = {1.0 - fx, fx}, wy[2] = {1.0 - fy, fy};
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < 2; ++j) {
        if (ys[j] < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (xs[i] < 0) continue;
            const float* px = l.data + (static_cast<std::size_t>(ys[j]) * l.width + xs[i]) * 4;
            const double weight = wx[i] * wy[j];
            for (int c = 0; c < 4; ++c) sum[c] += weight * px[c];
        }
    }
    return AColor{static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                  static_cast<float>(sum[2]), static_cast<float>(sum[3])};
}

AColor MipImage::lookupPoint(float u, float v, int mode) const {
    if (!std::isfinite(u) || !std::isfinite(v)) return kNoColor;
    if (mode != 0) return bilinear(0, u, v, Wrap::Periodic, Wrap::Periodic);
    const Level& l = levels.front();
    const int x = wrapIndex(std::floor(static_cast<double>(u) * l.width), l.width, Wrap::Periodic);
    const int y = wrapIndex(std::floor((1.0 - v) * l.height), l.height, Wrap::Periodic);
    return texel(0, x, y);
}

AColor MipImage::lookupFiltered(float u, float v, float du, float dv, int tiling) const {
    if (!std::isfinite(u) || !std::isfinite(v)) return kNoColor;
    const TilingWrap wrap = kTilingWraps[(tiling >= 0 && tiling <= 3) ? tiling : 1];
    const double su = std::isfinite(du) ? std::fabs(du) * width() : 0.0;
    const double sv = std::isfinite(dv) ? std::fabs(dv) * height() : 0.0;
    const double texels = std::max(su, sv);
    if (!(texels > 1.0)) return bilinear(0, u, v, wrap.u, wrap.v);
    const double lod = std::min(std::log2(texels), static_cast<double>(levelCount() - 1));
    const int lower = static_cast<int>(lod);
    const float t = static_cast<float>(lod - lower);
    const AColor a = bilinear(lower, u, v, wrap.u, wrap.v);
    if (t <= 0.0f || lower + 1 >= levelCount()) return a;
    const AColor b = bilinear(lower + 1, u, v, wrap.u, wrap.v);
    return AColor{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                  a.alpha + (b.alpha - a.alpha) * t};
}

}  // namespace refhost
