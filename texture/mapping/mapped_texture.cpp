#include "texture/mapping/mapped_texture.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "host/parameter_list.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "noise/noise_interface.h"
#include "texture/mapping/placement.h"
#include "texture/mapping/uv_noise.h"
#include "texture/mapping/uvw_generator_lookup.h"

using KivoUtils::AColor;
using KivoUtils::Matrix;
using KivoUtils::ShadingContext;
using KivoUtils::Vector;

namespace {

// A column of the inverse transform shorter than this is left as it is.
constexpr float kMinAxisLength = 1e-12f;

constexpr std::uint32_t kPointFromDouble = 0x3u;

// 1 / size in single precision. A size of 0 gives the infinity of its sign without dividing
// by zero; the noise of such a scale is 0 everywhere, so the UV noise then shifts nothing.
float noiseScale(float size) {
    if (size == 0.0f) return std::copysign(std::numeric_limits<float>::infinity(), size);
    return 1.0f / size;
}

struct DVector {
    double x, y, z;
};

DVector widen(const Vector& p) {
    return DVector{static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}

DVector cross(const DVector& a, const DVector& b) {
    return DVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const DVector& a, const DVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The inverse of the generator's transform (columns in m), each column then scaled to unit
// length. The adjugate is formed in double precision; each entry is rounded to single
// precision before the division by the determinant, itself rounded to single precision. A
// determinant that is 0 in single precision gives the zero matrix: exactly 0 is a singular
// transform, and one that only underflows would otherwise divide by zero.
Matrix normalisedInverse(const Matrix& m) {
    const DVector a = widen(m.col[0]);
    const DVector b = widen(m.col[1]);
    const DVector c = widen(m.col[2]);
    const DVector bc = cross(b, c);
    const DVector ca = cross(c, a);
    const DVector ab = cross(a, b);
    const auto det = static_cast<float>(dot(ab, c));

    Matrix inverse{};
    if (det == 0.0f) return inverse;
    const double rows[3][3] = {{bc.x, bc.y, bc.z}, {ca.x, ca.y, ca.z}, {ab.x, ab.y, ab.z}};
    for (int j = 0; j < 3; ++j) {
        Vector& column = inverse.col[j];
        column.x = static_cast<float>(rows[0][j]) / det;
        column.y = static_cast<float>(rows[1][j]) / det;
        column.z = static_cast<float>(rows[2][j]) / det;
        const float length =
            std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
        if (length > kMinAxisLength) {
            column.x = column.x / length;
            column.y = column.y / length;
            column.z = column.z / length;
        }
    }
    return inverse;
}

Vector apply(const Matrix& m, const Vector& g) {
    const Vector& c0 = m.col[0];
    const Vector& c1 = m.col[1];
    const Vector& c2 = m.col[2];
    return Vector{(c0.x * g.x + c1.x * g.y) + c2.x * g.z, (c0.y * g.x + c1.y * g.y) + c2.y * g.z,
                  (c0.z * g.x + c1.z * g.y) + c2.z * g.z};
}

Placement placementOf(const MappedTexture& t, TilePairSlot* recentPairs) {
    Placement p;
    p.placement_type = t.placement_type;
    p.u = t.u;
    p.v = t.v;
    p.w = t.w;
    p.h = t.h;
    p.jitter = t.jitter;
    p.tile_u = t.tile_u;
    p.tile_v = t.tile_v;
    p.recentPairs = recentPairs;
    return p;
}

UvNoise uvNoiseOf(const MappedTexture& t) {
    UvNoise n;
    n.uv_noise_animate = t.uv_noise_animate;
    n.uv_noise_amount = t.uv_noise_amount;
    n.uv_noise_levels = t.uv_noise_levels;
    n.un_noise_phase = t.un_noise_phase;
    return n;
}

}  // namespace

MappedTexture::MappedTexture(KivoUtils::KivoPluginDesc* desc, int flags)
    : CommonTexture(desc, flags + kTextureHoldsNoise), noiseParams() {
    // An optional parameter that the flags leave out has a fixed value instead of a cache:
    // no tiling in the bitmap lookup, 3D mapping off, wrap on.
    tile = 0;
    use_3d_mapping = 0;
    wrap = 1;
    KivoUtils::KivoParameterList* list = paramList;
    if (!list) return;
    if (flags & kMappingHasTile) list->setParamCache("tile", &tile);
    if (flags & kMappingHas3dMapping) list->setParamCache("use_3d_mapping", &use_3d_mapping);
    if (flags & kMappingHasWrap) list->setParamCache("wrap", &wrap);
    list->setParamCache("uvwgen", &uvwgen);
    list->setParamCache("placement_type", &placement_type);
    list->setParamCache("u", &u);
    list->setParamCache("v", &v);
    list->setParamCache("w", &w);
    list->setParamCache("h", &h);
    list->setParamCache("jitter", &jitter);
    list->setParamCache("tile_u", &tile_u);
    list->setParamCache("tile_v", &tile_v);
    list->setParamCache("uv_noise_on", &uv_noise_on);
    list->setParamCache("uv_noise_animate", &uv_noise_animate);
    list->setParamCache("uv_noise_amount", &uv_noise_amount);
    list->setParamCache("uv_noise_levels", &uv_noise_levels);
    list->setParamCache("uv_noise_size", &uv_noise_size);
    list->setParamCache("un_noise_phase", &un_noise_phase);
}

void MappedTexture::frameBegin(KivoUtils::KivoRenderer* renderer) {
    beginFrameCache(renderer);  // the host's frame begin, then the result cache emptied

    noiseParams.scale = noiseScale(uv_noise_size);
    if (placement_type == kPlacementPlace && renderer) tilePairs.build(renderer->threadCount());
    // A refused plug-in leaves the texture without a generator; its line stands in for the
    // missing generator's.
    const UvwGeneratorLookup lookup = lookUpUvwGenerator(uvwgen);
    uvwGenerator = lookup.generator;
    if (!uvwGenerator && renderer) {
        if (KivoUtils::KivoMessageLog* log = renderer->messageLog()) {
            log->print(lookup.refusal ? lookup.refusal
                                      : "[CommonMappedTexture] No uvw generator specified.\n");
        }
    }
}

void MappedTexture::getRawUVW(const ShadingContext& sc, Vector* uvw, bool* valid) {
    const MappedUvw m = rawUvw(*this, sc);
    *uvw = m.uvw;
    *valid = m.valid;
}

// 3D mapping (no texture of this library asks for it): the context's point, without the range
// check. When the context carries the point in double precision, it is rounded to single
// precision and, where the context's point object answers kPointTransformId, taken into that
// object's mapping space.
Vector MappedTexture::pointUvw(const ShadingContext& sc) {
    if (!(sc.pointFlags & kPointFromDouble)) return sc.pointSingle;
    const Vector p{static_cast<float>(sc.pointDouble[0]), static_cast<float>(sc.pointDouble[1]),
                   static_cast<float>(sc.pointDouble[2])};
    if (sc.pointObject) {
        if (auto* transform = static_cast<KivoUtils::PointTransform*>(
                sc.pointObject->findInterface(KivoUtils::kPointTransformId))) {
            return transform->transformPoint(sc, p);
        }
    }
    return p;
}

bool MappedTexture::placeUvw(const ShadingContext& sc, MappedUvw* m, bool wantDerivative) {
    return applyPlacement(placementOf(*this, tilePairs.slotFor(sc.threadIndex())), &m->uvw,
                          &m->duvw, wantDerivative);
}

Vector MappedTexture::noisedUvw(Vector uvw) const {
    applyUvNoise(uvNoiseOf(*this), noiseService, noiseParams, &uvw);
    return uvw;
}

void MappedTexture::mapUVW(const ShadingContext& sc, Vector* uvw, Vector* duvw, bool* valid,
                           bool wantDerivative) {
    const MappedUvw m = mapUvw(*this, sc, wantDerivative);
    *uvw = m.uvw;
    if (wantDerivative) *duvw = m.duvw;
    *valid = m.valid;
}

AColor MappedTexture::getMappedColor(const ShadingContext& sc, bool* valid) {
    const RawColor r = mappedColor(*this, sc, [this, &sc](const MappedUvw& m) {
        return sc.wantsFiltering() ? sampleColorFiltered(sc, m.uvw, m.duvw)
                                   : sampleColor(sc, m.uvw);
    });
    *valid = r.valid;
    return r.color;
}

void MappedTexture::getMappedColorBounds(AColor* lower, AColor* upper) {
    sampleColorBounds(lower, upper);
}

Vector MappedTexture::getMappedGradient(const ShadingContext& sc, bool* valid) {
    const MappedUvw m = mapUvw(*this, sc, true);
    *valid = m.valid;
    if (!m.valid) return Vector{0.0f, 0.0f, 0.0f};
    const Vector g = sampleGradient(sc, m.uvw, m.duvw);
    if (!uvwGenerator) return g;
    bool ok = false;
    const Matrix transform = uvwGenerator->getUVWTransform(sc, &ok);
    if (!ok) return g;
    return apply(normalisedInverse(transform), g);
}
