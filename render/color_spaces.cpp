#include "render/color_spaces.h"

#include <OpenImageIO/color.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/strutil.h>

#include <cmath>
#include <cstdlib>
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

}  // namespace refhost
