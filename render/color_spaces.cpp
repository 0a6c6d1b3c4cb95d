#include "render/color_spaces.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace refhost {

namespace {

// Building a configuration reads and parses its file: one serves the whole process. Its
// processors are created under its own lock, so any thread may ask for one.
const OIIO::ColorConfig& colorConfig() {
    static const OIIO::ColorConfig config;
    return config;
}

// The configuration also lists names it cannot convert ("default", "rgb" in the built-in
// one); a scene may name only the spaces that convert to and from the linear space.
const std::vector<std::string>& sceneSpaces() {
    static const std::vector<std::string> spaces = [] {
        const OIIO::ColorConfig& config = colorConfig();
        std::vector<std::string> known;
        for (const std::string& name : config.getColorSpaceNames()) {
            if (config.createColorProcessor(name, kLinearColorSpace) &&
                config.createColorProcessor(kLinearColorSpace, name)) {
                known.push_back(name);
            }
        }
        return known;
    }();
    return spaces;
}

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

bool sameBits(float a, float b) { return bitsOf(a) == bitsOf(b); }

// The converted colour of each of inputs, or false when one table cannot stand for the
// conversion. Every input goes through it twice: once as a grey pixel, once in each colour
// channel beside other inputs in the others and in alpha, so that a conversion that mixes
// channels, treats r, g and b apart, changes alpha or depends on where a pixel lies shows.
bool convertedColours(const std::vector<float>& inputs, const std::string& from,
                      std::vector<float>* colour) {
    const int n = static_cast<int>(inputs.size());
    const int width = 256, height = n / width;
    const auto mixed = [n](int i, int channel) {
        constexpr int kStride[4] = {1, 5, 11, 3}, kShift[4] = {0, 1, 7, 2};
        return (i * kStride[channel] + kShift[channel]) % n;  // odd strides: a permutation
    };
    OIIO::ImageBuf grey(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
    OIIO::ImageBuf spread(OIIO::ImageSpec(width, height, 4, OIIO::TypeDesc::FLOAT));
    float* g = static_cast<float*>(grey.localpixels());
    float* s = static_cast<float*>(spread.localpixels());
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) g[i * 4 + c] = inputs[static_cast<std::size_t>(i)];
        g[i * 4 + 3] = 1.0f;
        for (int c = 0; c < 4; ++c) s[i * 4 + c] = inputs[static_cast<std::size_t>(mixed(i, c))];
    }
    if (!convertColorSpace(grey, from, kLinearColorSpace, nullptr) ||
        !convertColorSpace(spread, from, kLinearColorSpace, nullptr)) {
        return false;
    }
    colour->assign(static_cast<std::size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const float* px = g + i * 4;
        if (!sameBits(px[1], px[0]) || !sameBits(px[2], px[0]) || !sameBits(px[3], 1.0f)) {
            return false;
        }
        (*colour)[static_cast<std::size_t>(i)] = px[0];
    }
    for (int i = 0; i < n; ++i) {
        const float* px = s + i * 4;
        for (int c = 0; c < 3; ++c) {
            if (!sameBits(px[c], (*colour)[static_cast<std::size_t>(mixed(i, c))])) return false;
        }
        if (!sameBits(px[3], inputs[static_cast<std::size_t>(mixed(i, 3))])) return false;
    }
    return true;
}

}  // namespace

std::string knownColorSpace(const std::string& name) {
    for (const std::string& known : sceneSpaces()) {
        if (OIIO::Strutil::iequals(known, name)) return known;
    }
    return {};
}

std::string knownColorSpaces() { return OIIO::Strutil::join(sceneSpaces(), ", "); }

bool isUsableFileColorSpace(const std::string& name) {
    if (!knownColorSpace(name).empty()) return true;
    if (!OIIO::Strutil::istarts_with(name, "Gamma")) return false;
    const std::string exponent = name.substr(5);
    char* end = nullptr;
    const double value = std::strtod(exponent.c_str(), &end);
    return !exponent.empty() && end == exponent.c_str() + exponent.size() && std::isfinite(value) &&
           value > 0.0;
}

const char* defaultColorSpace(const OIIO::TypeDesc& format) {
    return format.is_floating_point() ? kLinearColorSpace : kSrgbColorSpace;
}

bool convertColorSpace(OIIO::ImageBuf& rgba, const std::string& from, const std::string& to,
                       std::string* error) {
    if (OIIO::Strutil::iequals(from, to)) return true;
    const OIIO::ColorProcessorHandle processor = colorConfig().createColorProcessor(from, to);
    // The colours are converted as they are: a straight colour stays straight, and a
    // premultiplied one is one that the caller has undone first if it must.
    if (!processor || !OIIO::ImageBufAlgo::colorconvert(rgba, rgba, processor.get(),
                                                        /*unpremult=*/false, {}, 1)) {
        if (error) {
            *error = "no conversion from colour space \"" + from + "\" to \"" + to +
                     "\" (known spaces: " + knownColorSpaces() + ")";
        }
        return false;
    }
    return true;
}

std::shared_ptr<const ChannelTable> channelTable(const OIIO::TypeDesc& format,
                                                 const std::string& from) {
    int count = 0;
    if (format == OIIO::TypeDesc::UINT8) count = 256;
    if (format == OIIO::TypeDesc::UINT16 || format == OIIO::TypeDesc::HALF) count = 65536;
    if (count == 0) return nullptr;
    static std::mutex mutex;
    static std::map<std::pair<int, std::string>, std::shared_ptr<const ChannelTable>> tables;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(static_cast<int>(format.basetype), from);
    if (auto found = tables.find(key); found != tables.end()) return found->second;

    // Every stored value, converted to float as reading the channel as float converts it.
    std::vector<std::uint16_t> codes(static_cast<std::size_t>(count));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        codes[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    auto table = std::make_shared<ChannelTable>();
    table->alpha.resize(static_cast<std::size_t>(count));
    const void* stored = count == 256 ? static_cast<const void*>(bytes.data()) : codes.data();
    std::shared_ptr<const ChannelTable> result;
    if (OIIO::convert_pixel_values(format, stored, OIIO::TypeDesc::FLOAT, table->alpha.data(),
                                   count) &&
        convertedColours(table->alpha, from, &table->colour)) {
        result = std::move(table);
    }
    tables.emplace(key, result);
    return result;
}

}  // namespace refhost
