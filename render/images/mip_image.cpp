#include "render/images/mip_image.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/parallel.h>
#include <OpenImageIO/strutil.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/images/bitmap_limits.h"
#include "render/images/channel_roles.h"

namespace refhost {

using KivoUtils::AColor;

namespace {

constexpr AColor kNoColor{0.0f, 0.0f, 0.0f, 0.0f};

static_assert(offsetof(AColor, b) == 8 && sizeof(AColor) == 16, "a colour is two 8-byte halves");

#if defined(__SSE2__)
// c in one register. An AColor arrives in two registers of two floats each, and kept as such
// across a call it is written to the stack with two stores and read back with one 16-byte load,
// which cannot be forwarded from them: the lookup would stall until both stores reach the cache.
// Each half passes through an asm barrier in its register, so that the compiler joins the two in
// registers rather than through the stack.
__m128 joined(const AColor& c) {
    double low = 0.0;
    double high = 0.0;
    std::memcpy(&low, &c.r, sizeof low);
    std::memcpy(&high, &c.b, sizeof high);
    asm("" : "+x"(low));
    asm("" : "+x"(high));
    return _mm_castpd_ps(_mm_unpacklo_pd(_mm_set_sd(low), _mm_set_sd(high)));
}
#endif

// a + (b - a) * t in each channel.
AColor levelBlend(const AColor& a, const AColor& b, float t) {
#if defined(__SSE2__)
    const __m128 lower = joined(a);
    const __m128 blend =
        _mm_add_ps(lower, _mm_mul_ps(_mm_sub_ps(joined(b), lower), _mm_set1_ps(t)));
    alignas(16) float c[4];
    _mm_store_ps(c, blend);
    return AColor{c[0], c[1], c[2], c[3]};
#else
    return AColor{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                  a.alpha + (b.alpha - a.alpha) * t};
#endif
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

using Level = MipImage::Level;
using Kind = MipImage::Kind;

// A level's channels as floats: stored floats as they are, other kinds through the tables.
struct FloatTexels {
    const float* data;
    FloatTexels(const ChannelTable*, const Level& l) : data(l.floats.data()) {}
    float colour(std::size_t i) const { return data[i]; }
    float alpha(std::size_t i) const { return data[i]; }
};
template <typename T>
struct TableTexels {
    const T* data;
    const float* colours;
    const float* alphas;
    float colour(std::size_t i) const { return colours[data[i]]; }
    float alpha(std::size_t i) const { return alphas[data[i]]; }
};
struct ByteTexels : TableTexels<std::uint8_t> {
    ByteTexels(const ChannelTable* t, const Level& l)
        : TableTexels<std::uint8_t>{l.bytes.data(), t->colour.data(), t->alpha.data()} {}
};
struct ShortTexels : TableTexels<std::uint16_t> {
    ShortTexels(const ChannelTable* t, const Level& l)
        : TableTexels<std::uint16_t>{l.shorts.data(), t->colour.data(), t->alpha.data()} {}
};

// Texel number index as r, g, b and alpha: grey fills r, g and b, no alpha channel gives 1.
template <int Channels, typename Texels>
void fetch(const Texels& texels, std::size_t index, float px[4]) {
    const std::size_t i = index * Channels;
    if constexpr (Channels <= 2) {
        px[0] = px[1] = px[2] = texels.colour(i);
    } else {
        for (int c = 0; c < 3; ++c) px[c] = texels.colour(i + c);
    }
    px[3] = (Channels == 2 || Channels == 4) ? texels.alpha(i + Channels - 1) : 1.0f;
}

template <int Channels, typename Texels>
AColor bilinearOf(const ChannelTable* table, const Level& l, double u, double v, Wrap wrapU,
                  Wrap wrapV) {
    const Texels texels(table, l);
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
            const std::size_t at = (static_cast<std::size_t>(ys[j]) * l.width + xs[i]) * Channels;
            const double weight = wx[i] * wy[j];
            // The same products as for four stored channels: grey's one product serves r, g
            // and b, and an alpha of 1 weighs exactly weight.
            if constexpr (Channels <= 2) {
                const double grey = weight * texels.colour(at);
                sum[0] += grey;
                sum[1] += grey;
                sum[2] += grey;
            } else {
                sum[0] += weight * texels.colour(at);
                sum[1] += weight * texels.colour(at + 1);
                sum[2] += weight * texels.colour(at + 2);
            }
            if constexpr (Channels == 2 || Channels == 4) {
                sum[3] += weight * texels.alpha(at + Channels - 1);
            } else {
                sum[3] += weight;
            }
        }
    }
    return AColor{static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                  static_cast<float>(sum[2]), static_cast<float>(sum[3])};
}

template <typename Texels>
Level::Bilinear bilinearFor(int channels) {
    switch (channels) {
        case 1:
            return bilinearOf<1, Texels>;
        case 2:
            return bilinearOf<2, Texels>;
        case 3:
            return bilinearOf<3, Texels>;
        default:
            return bilinearOf<4, Texels>;
    }
}

void chooseBilinear(Level& l) {
    switch (l.kind) {
        case Kind::Float:
            l.bilinear = bilinearFor<FloatTexels>(l.channels);
            break;
        case Kind::Byte:
            l.bilinear = bilinearFor<ByteTexels>(l.channels);
            break;
        case Kind::Short:
        case Kind::Half:
            l.bilinear = bilinearFor<ShortTexels>(l.channels);
            break;
    }
}

template <typename Texels>
void fetchAny(const Texels& texels, int channels, std::size_t index, float px[4]) {
    switch (channels) {
        case 1:
            fetch<1>(texels, index, px);
            break;
        case 2:
            fetch<2>(texels, index, px);
            break;
        case 3:
            fetch<3>(texels, index, px);
            break;
        default:
            fetch<4>(texels, index, px);
            break;
    }
}

// Texel number index of a level as r, g, b and alpha.
void decodeTexel(const ChannelTable* table, const Level& l, std::size_t index, float px[4]) {
    switch (l.kind) {
        case Kind::Float:
            fetchAny(FloatTexels(table, l), l.channels, index, px);
            break;
        case Kind::Byte:
            fetchAny(ByteTexels(table, l), l.channels, index, px);
            break;
        case Kind::Short:
        case Kind::Half:
            fetchAny(ShortTexels(table, l), l.channels, index, px);
            break;
    }
}

// The channels that a level keeps of r, g, b and alpha: 1 or 3 colour channels, and alpha
// when there is one.
int keptChannels(bool grey, bool hasAlpha) { return (grey ? 1 : 3) + (hasAlpha ? 1 : 0); }

// The kept channels of n-channel texels: colour[] names the colour channels (all three the
// same for grey; -1 for a channel that the file lacks, which is a stored 0), alpha the alpha
// channel or -1.
template <typename T>
std::vector<T> repack(const T* in, std::size_t count, int n, const int colour[3], int alpha,
                      int kept) {
    std::vector<T> out(count * static_cast<std::size_t>(kept));
    const int colours = alpha >= 0 ? kept - 1 : kept;
    for (std::size_t p = 0; p < count; ++p) {
        const T* src = in + p * n;
        T* dst = &out[p * kept];
        for (int c = 0; c < colours; ++c) dst[c] = colour[c] >= 0 ? src[colour[c]] : T(0);
        if (alpha >= 0) dst[colours] = src[alpha];
    }
    return out;
}

// As repack, taking the texels over as they are when they hold just the kept channels in order.
template <typename T>
std::vector<T> keep(std::vector<T>& in, std::size_t count, int n, const int colour[3], int alpha,
                    int kept) {
    bool inOrder = n == kept;
    const int colours = alpha >= 0 ? kept - 1 : kept;
    for (int c = 0; c < colours; ++c) inOrder = inOrder && colour[c] == c;
    if (alpha >= 0) inOrder = inOrder && alpha == colours;
    if (inOrder) return std::move(in);
    return repack(in.data(), count, n, colour, alpha, kept);
}

// Adds the texel of src at its first channel value at, times weight, to sum: the alpha channel
// (the last of 2 or 4) through the alpha table, the others through the colour table.
template <int Channels, typename Texels>
inline void addTexel(const Texels& src, std::size_t at, double weight, double* sum) {
    for (int c = 0; c < Channels; ++c) {
        const bool isAlpha = (Channels == 2 || Channels == 4) && c == Channels - 1;
        sum[c] += weight * (isAlpha ? src.alpha(at + c) : src.colour(at + c));
    }
}

// Row y of the level that halves src (srcWidth texels a row) by the box filter's footprints,
// with src's own channels: the alpha channel (the last of 2 or 4) through the alpha table, the
// others through the colour table.
template <int Channels, typename Texels>
void shrinkRow(const Texels& src, int srcWidth, const std::vector<Footprint>& fx,
               const Footprint& row, int y, float* out) {
    const int w = static_cast<int>(fx.size());
    for (int x = 0; x < w; ++x) {
        double sum[Channels] = {};
        const Footprint& col = fx[static_cast<std::size_t>(x)];
        for (std::size_t j = 0; j < row.weights.size(); ++j) {
            const std::size_t line = static_cast<std::size_t>(row.first + j) * srcWidth;
            for (std::size_t i = 0; i < col.weights.size(); ++i) {
                const std::size_t at = (line + col.first + i) * Channels;
                addTexel<Channels>(src, at, row.weights[j] * col.weights[i], sum);
            }
        }
        float* px = out + (static_cast<std::size_t>(y) * w + x) * Channels;
        for (int c = 0; c < Channels; ++c) px[c] = static_cast<float>(sum[c]);
    }
}

// shrinkRow where the level halves src exactly, as most levels do: each target texel takes a
// 2 x 2 block whose footprint weights are all 1/2, so that every product weighs 1/2 x 1/2. The
// same products are summed in the same order, so the texels are the same bits, without the
// footprint tables' loads and loop bounds.
template <int Channels, typename Texels>
void halveRow(const Texels& src, int srcWidth, int w, int y, float* out) {
    constexpr double kHalf = 0.5;
    const double weight = kHalf * kHalf;
    for (int x = 0; x < w; ++x) {
        double sum[Channels] = {};
        for (int j = 0; j < 2; ++j) {
            const std::size_t line = static_cast<std::size_t>(2 * y + j) * srcWidth;
            for (int i = 0; i < 2; ++i) {
                const std::size_t at = (line + 2 * static_cast<std::size_t>(x) + i) * Channels;
                addTexel<Channels>(src, at, weight, sum);
            }
        }
        float* px = out + (static_cast<std::size_t>(y) * w + x) * Channels;
        for (int c = 0; c < Channels; ++c) px[c] = static_cast<float>(sum[c]);
    }
}

template <int Channels, typename Texels>
void shrinkOrHalveRow(const Texels& src, bool halves, int srcWidth,
                      const std::vector<Footprint>& fx, const Footprint& row, int y, float* out) {
    if (halves) {
        halveRow<Channels>(src, srcWidth, static_cast<int>(fx.size()), y, out);
    } else {
        shrinkRow<Channels>(src, srcWidth, fx, row, y, out);
    }
}

// halves: the level is exactly half of src along both axes.
template <typename Texels>
void shrinkRowOf(const Texels& src, int channels, bool halves, int srcWidth,
                 const std::vector<Footprint>& fx, const Footprint& row, int y, float* out) {
    switch (channels) {
        case 1:
            shrinkOrHalveRow<1>(src, halves, srcWidth, fx, row, y, out);
            break;
        case 2:
            shrinkOrHalveRow<2>(src, halves, srcWidth, fx, row, y, out);
            break;
        case 3:
            shrinkOrHalveRow<3>(src, halves, srcWidth, fx, row, y, out);
            break;
        default:
            shrinkOrHalveRow<4>(src, halves, srcWidth, fx, row, y, out);
            break;
    }
}

// Levels of fewer texels are built on the loading thread alone: their few milliseconds would
// go to handing out the work, and on a busy machine to waiting for pool threads that compete
// with the render threads.
constexpr std::size_t kParallelTexels = std::size_t{1} << 20;

// Runs body(y) for every row y of [0, rows), on up to threads threads for large levels.
template <typename Body>
void forEachRow(int rows, std::size_t texels, int threads, const Body& body) {
    if (threads <= 1 || texels < kParallelTexels) {
        for (int y = 0; y < rows; ++y) body(y);
        return;
    }
    OIIO::parallel_for_chunked(
        0, rows, 0,
        [&body](int64_t begin, int64_t end) {
            for (int64_t y = begin; y < end; ++y) body(static_cast<int>(y));
        },
        OIIO::paropt(threads, OIIO::paropt::SplitDir::Y, 1));
}

// Stored values as doubles: floats as they are, 8-bit and 16-bit codes and halves by the value
// they hold (codeValue), looked up.
struct FloatValues {
    double operator()(float v) const { return v; }
};
struct CodeValues {
    std::vector<double> values;
    explicit CodeValues(const OIIO::TypeDesc& format)
        : values(format == OIIO::TypeDesc::UINT8 ? 256 : 65536) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = codeValue(format, static_cast<unsigned>(i));
        }
    }
    double operator()(std::uint16_t code) const { return values[code]; }
};

// Whether some texel of count n-channel texels has an alpha between 0 and 1, where
// premultiplied colour differs from straight colour.
template <typename T, typename Values>
bool partlyTransparent(const T* in, std::size_t count, int n, int alpha, const Values& value) {
    for (std::size_t p = 0; p < count; ++p) {
        const double a = value(in[p * n + alpha]);
        if (a != 0.0 && a != 1.0) return true;
    }
    return false;
}

// Texels of a file as straight RGBA floats, with linear colour where the space has an exact
// curve (the configuration converts the others afterwards). Premultiplied colour is divided by
// alpha before it is decoded, as it was encoded premultiplied; where alpha is not above 0 the
// colour stays as stored. Each value is worked out in double and rounded once to float.
struct StraightTexels {
    const ChannelRoles& roles;
    bool premultiplied;
    const TransferCurve* curve;
    int width;

    template <typename T, typename Values>
    void convert(const T* in, int n, const Values& value, int rows, int threads, float* out) const {
        forEachRow(rows, static_cast<std::size_t>(width) * rows, threads, [&](int y) {
            const std::size_t first = static_cast<std::size_t>(y) * width;
            for (std::size_t p = first; p < first + width; ++p) {
                const T* src = in + p * n;
                const double a = roles.alpha >= 0 ? value(src[roles.alpha]) : 1.0;
                const bool divide = premultiplied && a > 0.0;
                float* px = out + p * 4;
                for (int c = 0; c < 3; ++c) {
                    const int channel = roles.colour[c];
                    double e = channel >= 0 ? value(src[channel]) : 0.0;
                    if (divide) e /= a;
                    px[c] = static_cast<float>(curve ? curve->toLinear(e) : e);
                }
                px[3] = static_cast<float>(a);
            }
        });
    }
};

}  // namespace

std::shared_ptr<const MipImage> MipImage::read(const std::string& path, const std::string& space,
                                               std::string* error, std::string* note,
                                               const LoadOptions& options) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::shared_ptr<const MipImage>();
    };
    if (std::string why = irregularFileReason(path); !why.empty()) return fail(why);
    // Keep stored values as they are: without this hint OpenImageIO premultiplies the colour
    // of formats with straight alpha, such as PNG.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(path, &config);
    if (!input) {
        std::string why = OIIO::geterror();
        return fail(why.empty() ? "cannot open the file" : why);
    }
    // The sizes, channel count, formats and alpha channel of the first image, without its
    // metadata.
    const OIIO::ImageSpec header = input->spec_dimensions(0);
    const int w = header.width, h = header.height, n = header.nchannels;
    if (w <= 0 || h <= 0 || n <= 0 || header.depth > 1) return fail("not a 2D image with pixels");
    // The first image's header with its metadata: channel names, colour space, the kind of
    // alpha (a copy, taken where the reader already stands).
    OIIO::ImageSpec described;
    if (!input->seek_subimage(0, 0, described)) return fail("cannot read the first image");
    if (std::string why = decodedSizeReason(described, input->format_name(), options);
        !why.empty()) {
        return fail(why);
    }
    // The decoder may share its work out as the pyramid does, for large images alone.
    const bool large = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) >= kParallelTexels;
    input->threads(large ? std::max(1, options.threads) : 1);
    std::string from = space;
    if (from.empty()) {
        from = defaultColorSpace(header.format);
        const std::string named = described.get_string_attribute("oiio:ColorSpace");
        if (isUsableFileColorSpace(named)) {
            from = named;
        } else if (!named.empty() && note) {
            *note = "its colour space \"" + shownName(named) +
                    "\" is unknown here (known: " + knownColorSpaces() + "); it is read as " + from;
        }
    }

    const ChannelRoles roles = channelRoles(described);
    bool premultiplied = roles.alpha >= 0 && storesPremultiplied(input->format_name(), described);

    // Channels of one format of 8 bits, 16 bits or halves are read as stored: they stay so when
    // a table converts them, and are otherwise converted below from their stored codes, so that
    // both give the same floats. Other formats, and channels of several formats, are read as
    // float.
    const bool oneFormat = header.channelformats.empty();
    const OIIO::TypeDesc stored = oneFormat && (header.format == OIIO::TypeDesc::UINT8 ||
                                                header.format == OIIO::TypeDesc::UINT16 ||
                                                header.format == OIIO::TypeDesc::HALF)
                                      ? header.format
                                      : OIIO::TypeDesc(OIIO::TypeDesc::FLOAT);
    const std::size_t count = static_cast<std::size_t>(w) * h;
    std::vector<float> floats;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> shorts;
    void* pixels = nullptr;
    if (stored == OIIO::TypeDesc::FLOAT) {
        floats.resize(count * n);
        pixels = floats.data();
    } else if (stored == OIIO::TypeDesc::UINT8) {
        bytes.resize(count * n);
        pixels = bytes.data();
    } else {
        shorts.resize(count * n);
        pixels = shorts.data();
    }
    // Scanlines of the stored format are read as they are: read_image would first take a
    // buffer of some 64 MB for them, and mapping and unmapping it stops every thread of the
    // process that touches new memory meanwhile (each of a 15-thread first frame's reads
    // waited so for the others).
    const bool native = stored == header.format && oneFormat && header.tile_width == 0;
    const bool read =
        native ? input->read_native_scanlines(0, 0, header.y, header.y + h, header.z, pixels)
               : input->read_image(0, 0, 0, n, stored, pixels);
    if (!read) {
        std::string why = input->geterror();
        return fail(why.empty() ? "cannot read the pixels" : why);
    }
    input->close();

    // Premultiplied colour has no table, as undoing it needs the texel's alpha; where every
    // alpha is 0 or 1 there is nothing to undo.
    if (premultiplied) {
        if (stored == OIIO::TypeDesc::FLOAT) {
            premultiplied = partlyTransparent(floats.data(), count, n, roles.alpha, FloatValues{});
        } else {
            const CodeValues values(stored);
            premultiplied = stored == OIIO::TypeDesc::UINT8
                                ? partlyTransparent(bytes.data(), count, n, roles.alpha, values)
                                : partlyTransparent(shorts.data(), count, n, roles.alpha, values);
        }
    }
    std::shared_ptr<const ChannelTable> table;
    if (options.layout == TexelLayout::AsStored && stored != OIIO::TypeDesc::FLOAT &&
        !premultiplied) {
        table = channelTable(stored, from);
    }

    std::shared_ptr<MipImage> image(new MipImage);
    image->levels.reserve(1);
    Level base;
    base.width = w;
    base.height = h;
    const int* colour = roles.colour;
    const int alpha = roles.alpha;
    const bool linear = OIIO::Strutil::iequals(from, kLinearColorSpace);
    if (table) {
        // The tables hold the conversion to linear colour.
        base.kind = stored == OIIO::TypeDesc::UINT8    ? Kind::Byte
                    : stored == OIIO::TypeDesc::UINT16 ? Kind::Short
                                                       : Kind::Half;
        base.channels = keptChannels(roles.grey, alpha >= 0);
        if (base.kind == Kind::Byte) {
            base.bytes = keep(bytes, count, n, colour, alpha, base.channels);
        } else {
            base.shorts = keep(shorts, count, n, colour, alpha, base.channels);
        }
        image->table = std::move(table);
    } else if (stored == OIIO::TypeDesc::FLOAT && linear && !premultiplied &&
               options.layout == TexelLayout::AsStored) {
        base.channels = keptChannels(roles.grey, alpha >= 0);
        base.floats = keep(floats, count, n, colour, alpha, base.channels);
    } else {
        // The one place where a bitmap's colours change for good: the pyramid and every
        // lookup are linear and straight. A curve decodes each value alone, so grey stays
        // grey; a conversion of the configuration may give grey colour channels apart.
        const TransferCurve* curve = exactCurve(from);
        const int threads = std::max(1, options.threads);
        std::vector<float> rgba(count * 4);
        const StraightTexels texels{roles, premultiplied, curve, w};
        if (stored == OIIO::TypeDesc::FLOAT) {
            texels.convert(floats.data(), n, FloatValues{}, h, threads, rgba.data());
        } else {
            const CodeValues values(stored);
            if (stored == OIIO::TypeDesc::UINT8) {
                texels.convert(bytes.data(), n, values, h, threads, rgba.data());
            } else {
                texels.convert(shorts.data(), n, values, h, threads, rgba.data());
            }
        }
        std::vector<float>().swap(floats);
        std::vector<std::uint8_t>().swap(bytes);
        std::vector<std::uint16_t>().swap(shorts);
        if (!curve) {
            OIIO::ImageBuf converted(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::FLOAT), rgba.data());
            std::string why;
            if (!convertColorSpace(converted, from, kLinearColorSpace, &why)) return fail(why);
        }
        const bool grey = curve && roles.grey;
        const int rgb[3] = {0, 1, 2}, repeated[3] = {0, 0, 0};
        base.channels =
            options.layout == TexelLayout::RgbaFloat ? 4 : keptChannels(grey, alpha >= 0);
        base.floats = keep(rgba, count, 4, grey && base.channels < 3 ? repeated : rgb,
                           base.channels == 4 || base.channels == 2 ? 3 : -1, base.channels);
    }
    chooseBilinear(base);
    image->levels.push_back(std::move(base));
    image->buildPyramid(std::max(1, options.threads));
    return image;
}

std::shared_ptr<const MipImage> MipImage::fromRgba(const OIIO::ImageBuf& rgba) {
    OIIO::ROI roi = rgba.roi();
    const int width = roi.width(), height = roi.height();
    if (width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<MipImage> image(new MipImage);
    Level base;
    base.width = width;
    base.height = height;
    base.floats.resize(static_cast<std::size_t>(width) * height * 4);
    roi.chbegin = 0;
    roi.chend = 4;
    rgba.get_pixels(roi, OIIO::TypeDesc::FLOAT, base.floats.data());
    chooseBilinear(base);
    image->levels.push_back(std::move(base));
    image->buildPyramid(1);
    return image;
}

// Each level halves the one above (rounding down, at least one texel) with a box filter that
// weights every source texel by the area it shares with the target texel. Levels below the
// full resolution are float with its channels; the first reads the full resolution through
// the tables when it is not float.
void MipImage::buildPyramid(int threads) {
    int count = 1;
    for (int size = std::max(width(), height()); size > 1; size /= 2) ++count;
    levels.reserve(static_cast<std::size_t>(count));
    const int channels = levels.front().channels;
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Level& src = levels.back();  // stays put: levels has room for every level
        const int w = std::max(1, src.width / 2), h = std::max(1, src.height / 2);
        const std::vector<Footprint> fx = boxFootprints(src.width, w);
        const std::vector<Footprint> fy = boxFootprints(src.height, h);
        Level dst;
        dst.width = w;
        dst.height = h;
        dst.channels = channels;
        dst.floats.resize(static_cast<std::size_t>(w) * h * channels);
        float* out = dst.floats.data();
        const bool halves = src.width == 2 * w && src.height == 2 * h;
        forEachRow(h, static_cast<std::size_t>(w) * h, threads, [&](int y) {
            const Footprint& row = fy[static_cast<std::size_t>(y)];
            const ChannelTable* t = table.get();
            switch (src.kind) {
                case Kind::Float:
                    shrinkRowOf(FloatTexels(t, src), channels, halves, src.width, fx, row, y, out);
                    break;
                case Kind::Byte:
                    shrinkRowOf(ByteTexels(t, src), channels, halves, src.width, fx, row, y, out);
                    break;
                case Kind::Short:
                case Kind::Half:
                    shrinkRowOf(ShortTexels(t, src), channels, halves, src.width, fx, row, y, out);
                    break;
            }
        });
        chooseBilinear(dst);
        levels.push_back(std::move(dst));
    }
}

AColor MipImage::texel(int level, int x, int y) const {
    const Level& l = levels[static_cast<std::size_t>(level)];
    float px[4] = {};
    decodeTexel(table.get(), l, static_cast<std::size_t>(y) * l.width + x, px);
    return AColor{px[0], px[1], px[2], px[3]};
}

std::size_t MipImage::texelBytes() const {
    std::size_t bytes = 0;
    for (const Level& l : levels) {
        bytes += l.floats.size() * sizeof(float) + l.bytes.size() +
                 l.shorts.size() * sizeof(std::uint16_t);
    }
    return bytes;
}

AColor MipImage::bilinear(int level, double u, double v, Wrap wrapU, Wrap wrapV) const {
    const Level& l = levels[static_cast<std::size_t>(level)];
    return l.bilinear(table.get(), l, u, v, wrapU, wrapV);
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
    return levelBlend(a, bilinear(lower + 1, u, v, wrap.u, wrap.v), t);
}

}  // namespace refhost
