// Value types shared by the host and every plug-in: colours, vectors, matrices, identifiers.
#pragma once

#include <cstdint>

namespace KivoUtils {

// 64-bit plug-in class and interface identifier; comparisons always use all 64 bits.
using PluginId = std::uint64_t;

struct Color {
    float r, g, b;
};

struct AColor {
    float r, g, b, alpha;
};

struct Vector {
    float x, y, z;
};

// 3x3 single-precision matrix stored as three column vectors.
struct Matrix {
    Vector col[3];
};

// A 3x3 matrix followed by a double-precision offset.
struct Transform {
    Matrix m;
    double offs[3];
};

}  // namespace KivoUtils
