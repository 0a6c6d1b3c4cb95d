// An affine transform of 3D space, as a scene or a mesh file places an object: a 3 x 4 matrix in
// double precision, applied to points (with the translation) and directions (without).
#pragma once

#include <cmath>

namespace refhost {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
// a scaled to length 1; a itself when its length is 0 or not finite.
inline Vec3 normalized(const Vec3& a) {
    const double n = length(a);
    return n > 0.0 && std::isfinite(n) ? (1.0 / n) * a : a;
}

// p' = m * (p, 1): m[row][0..2] the linear part, m[row][3] the translation.
struct Transform {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    Vec3 point(const Vec3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    Vec3 vector(const Vec3& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // The determinant of the linear part: 0 for a transform that flattens space.
    double determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // A normal's direction after the transform (the inverse transpose of the linear part, up to
    // scale), not normalised.
    Vec3 normal(const Vec3& n) const {
        const double c[3][3] = {
            {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
             m[1][0] * m[2][1] - m[1][1] * m[2][0]},
            {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
             m[0][1] * m[2][0] - m[0][0] * m[2][1]},
            {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
             m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
        // c holds the cofactors: c = det * inverse^T.
        return {c[0][0] * n.x + c[0][1] * n.y + c[0][2] * n.z,
                c[1][0] * n.x + c[1][1] * n.y + c[1][2] * n.z,
                c[2][0] * n.x + c[2][1] * n.y + c[2][2] * n.z};
    }
};

// a * b: b applied first.
inline Transform operator*(const Transform& a, const Transform& b) {
    Transform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        (j == 3 ? a.m[i][3] : 0.0);
        }
    }
    return r;
}

// Scale, then rotate about x, y and z in that order (degrees, counter-clockwise looking down
// each axis), then translate: the "translate", "rotate", "scale" of a scene object.
inline Transform transformFrom(const Vec3& translate, const Vec3& rotateDegrees,
                               const Vec3& scale) {
    constexpr double kPi = 3.14159265358979323846;
    const auto rotation = [&](int axis, double degrees) {
        const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
        Transform r;
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        r.m[i][i] = c;
        r.m[i][j] = -s;
        r.m[j][i] = s;
        r.m[j][j] = c;
        return r;
    };
    Transform s;
    s.m[0][0] = scale.x;
    s.m[1][1] = scale.y;
    s.m[2][2] = scale.z;
    Transform t = rotation(2, rotateDegrees.z) * rotation(1, rotateDegrees.y) *
                  rotation(0, rotateDegrees.x) * s;
    t.m[0][3] = translate.x;
    t.m[1][3] = translate.y;
    t.m[2][3] = translate.z;
    return t;
}

}  // namespace refhost
