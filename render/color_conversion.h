// The colour conversions a scene can ask for: sRGB-encoded values to linear ones when bitmaps
// are read, and back when frames are written. Without a request colours pass unchanged.
#pragma once

#include <cmath>
#include <string>

namespace refhost {

enum class ColorConversion { None, Srgb };

// Decodes one sRGB-encoded channel value; values outside [0, 1] keep their sign and slope.
inline float srgbToLinear(float c) {
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float linearToSrgb(float c) {
    if (c <= 0.0031308f) return c * 12.92f;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace refhost
