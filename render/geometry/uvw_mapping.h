// How an object's own coordinates become UVW. Every object has coordinates over the unit
// square of its bounds, x to the right and y up (so that v runs up from the bottom); a mapping
// takes them to UVW and gives the 2x2 Jacobian that the footprint and the transform come from.
#pragma once

namespace refhost {

class UvwMapping {
public:
    virtual ~UvwMapping() = default;
    // uv at the object point (x, y). Implementations write uv, and each row of jacobian, with
    // storePair (pair_store.h): the generator reads them straight after.
    virtual void map(double x, double y, double uv[2]) const = 0;
    // jacobian[i][j] = d uv[i] / d (x, y)[j] at the object point (x, y).
    virtual void derivative(double x, double y, double jacobian[2][2]) const = 0;
};

// uv = R(rotation) * (repeat * (p - c)) + c + offset, with p = (x, y) and c the square's centre:
// the bitmap repeats repeat times across the object, turned about its centre by rotation
// (degrees, counter-clockwise) and moved by offset.
class PlanarMapping : public UvwMapping {
public:
    PlanarMapping(const double repeat[2], const double offset[2], double rotationDegrees);
    void map(double x, double y, double uv[2]) const override;
    void derivative(double x, double y, double jacobian[2][2]) const override;

private:
    double linear[2][2];
    double translation[2];
};

// Around the square's centre: u = repeat.u * (angle / 360 + 1/2 + rotation / 360) + offset.u,
// the angle counter-clockwise from the right in (-180, 180]; v = repeat.v * r + offset.v with r
// the distance from the centre, 1 on the inscribed circle.
class PolarMapping : public UvwMapping {
public:
    PolarMapping(const double repeat[2], const double offset[2], double rotationDegrees);
    void map(double x, double y, double uv[2]) const override;
    void derivative(double x, double y, double jacobian[2][2]) const override;

private:
    double repeat[2];
    double offset[2];
    double turn;
};

}  // namespace refhost
