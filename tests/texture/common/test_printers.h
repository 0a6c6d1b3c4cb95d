// Readable failure messages for colours and vectors, and exact comparisons of them.
#pragma once

#include <gtest/gtest.h>

#include <iomanip>
#include <ostream>

#include "host/types.h"

namespace KivoUtils {

inline void PrintTo(const AColor& c, std::ostream* os) {
    *os << std::setprecision(9) << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.alpha
        << ")";
}

inline void PrintTo(const Vector& v, std::ostream* os) {
    *os << std::setprecision(9) << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Exact: the colour stage fixes its arithmetic, so results hold to the last bit.
inline bool operator==(const AColor& a, const AColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.alpha == b.alpha;
}

inline bool operator==(const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace KivoUtils
