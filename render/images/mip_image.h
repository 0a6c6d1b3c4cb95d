// A bitmap held in memory with a mip pyramid built at load, answering point and filtered lookups
// from many threads at once. The full resolution keeps the file's channels and depth (8-bit,
// 16-bit, half or float) and is converted to linear colour at each lookup; the smaller levels
// are float. Texture coordinates have v running up from the bottom of the image, while the
// image's rows run down from the top.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/types.h"
#include "render/images/color_spaces.h"

namespace refhost {

// What a bitmap lookup does outside the unit square along one axis.
enum class Wrap { Black, Periodic };

// How a bitmap is held. Both give every lookup the same bits; RgbaFloat is the plain layout
// (every level four floats a texel, converted at load) that the benchmarks set beside the other.
enum class TexelLayout { AsStored, RgbaFloat };

struct LoadOptions {
    TexelLayout layout = TexelLayout::AsStored;
    // Threads that may build the pyramid (OpenImageIO's pool helps the calling thread).
    int threads = 1;
    // The most bytes the bitmap may take decoded (render/images/bitmap_limits.h), 0 for no limit: a
    // file whose header claims more is refused before its pixels are read.
    std::size_t maxBytes = 0;
};

class MipImage {
public:
    // Reads path with OpenImageIO: every format it reads (PNG, JPEG, TIFF, OpenEXR, ...), the
    // first image at full resolution, its texels as stored (EXIF orientation is not applied,
    // as renderers do not rotate textures). Alpha is the channel that the format calls alpha
    // and colour the channels named R, G and B, or Y, or else taken by position (channelRoles
    // in the .cpp); grey images give r = g = b, images without alpha an alpha of 1. Colours
    // are held straight: the premultiplied colour of OpenEXR and of TIFF with associated alpha
    // is divided by alpha (where alpha is above 0) before it is decoded. r, g and b are
    // converted to the linear space from space, or, when space is empty, from the space that
    // the file's "oiio:ColorSpace" names, or else from the default of its pixel format
    // (integers sRGB, floats linear). A file that names a space which cannot be honoured is
    // read in that default, and *note (when not null) says so. Null with a reason in *error
    // when the file cannot be read or converted.
    static std::shared_ptr<const MipImage> read(const std::string& path, const std::string& space,
                                                std::string* error, std::string* note = nullptr,
                                                const LoadOptions& options = {});
    // From an RGBA float image of any size above 0 (origin ignored).
    static std::shared_ptr<const MipImage> fromRgba(const OIIO::ImageBuf& rgba);

    int width() const { return levels.front().width; }
    int height() const { return levels.front().height; }
    int levelCount() const { return static_cast<int>(levels.size()); }
    int levelWidth(int level) const { return levels[level].width; }
    int levelHeight(int level) const { return levels[level].height; }
    // Texel (x, y) of a level, row 0 at the top; no bounds check.
    KivoUtils::AColor texel(int level, int x, int y) const;
    // Bytes that the texels of every level take.
    std::size_t texelBytes() const;

    // Point lookup at full resolution with periodic wrap: mode 0 takes the nearest texel,
    // any other mode interpolates bilinearly between texel centres. Non-finite coordinates
    // give (0, 0, 0, 0).
    KivoUtils::AColor lookupPoint(float u, float v, int mode) const;
    // Trilinear mip-mapped lookup whose footprint is du by dv in texture coordinates (the
    // larger side in texels picks the level; below one texel it is the bilinear lookup of the
    // full resolution). Tiling 0: black outside the unit square; 1: periodic in u and v;
    // 2: periodic in u only; 3: periodic in v only; other values act as 1.
    KivoUtils::AColor lookupFiltered(float u, float v, float du, float dv, int tiling) const;
    // The bilinear lookup of one level with the given wrap along each axis.
    KivoUtils::AColor bilinear(int level, double u, double v, Wrap wrapU, Wrap wrapV) const;

    // One level's texels: channels 1 (grey), 2 (grey, alpha), 3 (r, g, b) or 4 (r, g, b,
    // alpha) of one kind, row-major from the top row. Stored values of 8 and 16 bits and
    // halves (by their bits) index the tables; floats are linear and straight already.
    enum class Kind { Float, Byte, Short, Half };
    struct Level {
        int width = 0;
        int height = 0;
        int channels = 4;
        Kind kind = Kind::Float;
        std::vector<float> floats;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> shorts;  // 16-bit values or halves
        // The level's bilinear lookup, chosen for its kind and channels.
        using Bilinear = KivoUtils::AColor (*)(const ChannelTable* table, const Level& level,
                                               double u, double v, Wrap wrapU, Wrap wrapV);
        Bilinear bilinear = nullptr;
    };

private:
    MipImage() = default;
    void buildPyramid(int threads);

    std::vector<Level> levels;
    // Decodes the full resolution when it is not float.
    std::shared_ptr<const ChannelTable> table;
};

}  // namespace refhost
