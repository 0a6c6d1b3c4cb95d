#include "render/images/color_spaces.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/half.h>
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

// The exponent X of "GammaX" (letter case ignored), as OpenImageIO names the space of a file
// that records its gamma; 0 for any other name or an exponent that is not finite and above 0.
double gammaExponent(const std::string& name) {
    if (!OIIO::Strutil::istarts_with(name, "Gamma")) return 0.0;
    const std::string exponent = name.substr(5);
    char* end = nullptr;
    const double value = std::strtod(exponent.c_str(), &end);
    const bool whole = !exponent.empty() && end == exponent.c_str() + exponent.size();
    return whole && std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// The curve that a space's name stands for, before the configuration is asked whether it
// agrees.
bool namedCurve(const std::string& name, TransferCurve* curve) {
    if (OIIO::Strutil::iequals(name, kLinearColorSpace)) {
        curve->shape = TransferCurve::Shape::Linear;
    } else if (OIIO::Strutil::iequals(name, kSrgbColorSpace)) {
        curve->shape = TransferCurve::Shape::Srgb;
    } else if (OIIO::Strutil::iequals(name, "Rec709")) {
        curve->shape = TransferCurve::Shape::Rec709;
    } else if (const double exponent = gammaExponent(name); exponent > 0.0) {
        curve->shape = TransferCurve::Shape::Gamma;
        curve->exponent = exponent;
    } else {
        return false;
    }
    return true;
}

// Whether the configuration converts space to linear as curve does: every 8-bit value and
// values from 0 to 4, each as a grey pixel and beside others in the other channels. Values
// below 0 are left out: configurations differ there (OpenColorIO's power clamps them, alpha
// too), and the curves' own continuation serves them.
bool configurationFollows(const std::string& space, const TransferCurve& curve) {
    constexpr int kCodes = 256, kWide = 256;
    std::vector<float> inputs;
    inputs.reserve(kCodes + kWide);
    for (int i = 0; i < kCodes; ++i) inputs.push_back(static_cast<float>(i / 255.0));
    for (int i = 0; i < kWide; ++i) inputs.push_back(static_cast<float>(4.0 * i / kWide));
    std::vector<float> converted;
    if (!convertedColours(inputs, space, &converted)) return false;
    constexpr double kRelative = 1e-4, kAbsolute = 1e-7;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const double exact = curve.toLinear(inputs[i]);
        if (!(std::fabs(converted[i] - exact) <= kRelative * std::fabs(exact) + kAbsolute)) {
            return false;
        }
    }
    return true;
}

}  // namespace

double TransferCurve::toLinear(double e) const {
    switch (shape) {
        case Shape::Linear:
            return e;
        case Shape::Srgb:
            return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
        case Shape::Rec709:
            return e < 0.081 ? e / 4.5 : std::pow((e + 0.099) / 1.099, 1.0 / 0.45);
        case Shape::Gamma:
            return e <= 0.0 ? 0.0 : std::pow(e, exponent);
    }
    return e;
}

const TransferCurve* exactCurve(const std::string& space) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const TransferCurve>> curves;
    const std::string key = OIIO::Strutil::lower(space);
    std::lock_guard<std::mutex> lock(mutex);
    if (auto found = curves.find(key); found != curves.end()) return found->second.get();
    auto curve = std::make_unique<TransferCurve>();
    const bool exact =
        namedCurve(space, curve.get()) &&
        (curve->shape == TransferCurve::Shape::Linear || configurationFollows(space, *curve));
    std::unique_ptr<const TransferCurve>& slot = curves[key];
    if (exact) slot = std::move(curve);
    return slot.get();
}

double codeValue(const OIIO::TypeDesc& format, unsigned code) {
    if (format == OIIO::TypeDesc::UINT8) return code / 255.0;
    if (format == OIIO::TypeDesc::UINT16) return code / 65535.0;
    if (format == OIIO::TypeDesc::HALF) {
        return static_cast<float>(half(half::FromBits, static_cast<std::uint16_t>(code)));
    }
    return 0.0;
}

std::string knownColorSpace(const std::string& name) {
    for (const std::string& known : sceneSpaces()) {
        if (OIIO::Strutil::iequals(known, name)) return known;
    }
    return {};
}

std::string knownColorSpaces() { return OIIO::Strutil::join(sceneSpaces(), ", "); }

bool isUsableFileColorSpace(const std::string& name) {
    return !knownColorSpace(name).empty() || gammaExponent(name) > 0.0;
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

    auto table = std::make_shared<ChannelTable>();
    table->alpha.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        table->alpha[static_cast<std::size_t>(i)] =
            static_cast<float>(codeValue(format, static_cast<unsigned>(i)));
    }
    std::shared_ptr<const ChannelTable> result;
    if (const TransferCurve* curve = exactCurve(from)) {
        table->colour.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            table->colour[static_cast<std::size_t>(i)] =
                static_cast<float>(curve->toLinear(codeValue(format, static_cast<unsigned>(i))));
        }
        result = std::move(table);
    } else if (convertedColours(table->alpha, from, &table->colour)) {
        result = std::move(table);
    }
    tables.emplace(key, result);
    return result;
}

}  // namespace refhost
