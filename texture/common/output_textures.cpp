/*
 * Derives transparency, alpha and intensity from a parent texture. Evaluations go through the
 * parent helpers, which hold the null test, so the methods do only their own arithmetic. Nothing
 * is stored between calls: each query evaluates the parent again.
 */
#include "texture/common/output_textures.h"

#include <cstring>

#include "host/identifiers.h"

using KivoUtils::AColor;
using KivoUtils::ShadingContext;
using KivoUtils::Vector;

namespace {

// A sub-texture is always given its parent by the owning texture's constructor; one that
// has none answers as a parent of zero colour, zero bounds and zero gradient would.
constexpr AColor kZeroColor = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr Vector kZeroVector = {0.0f, 0.0f, 0.0f};

AColor parentColor(KivoUtils::TextureInterface* parent, const ShadingContext& sc) {
    return parent ? parent->evalColor(sc) : kZeroColor;
}

void parentBounds(KivoUtils::TextureInterface* parent, AColor* lower, AColor* upper) {
    if (parent) {
        parent->evalColorBounds(lower, upper);
    } else {
        *lower = kZeroColor;
        *upper = kZeroColor;
    }
}

Vector parentGradient(KivoUtils::TextureInterface* parent, const ShadingContext& sc) {
    return parent ? parent->evalGradient(sc) : kZeroVector;
}

// The plain mean of the channels, alpha ignored: (0.2, 0.4, 0.9) gives 0.5. Regrouping the sum
// could change the last bit of the result.
float intensity(const AColor& c) { return ((c.r + c.g) + c.b) / 3.0f; }

}  // namespace

AColor CommonTransparencyTex::evalColor(const ShadingContext& sc) {
    // Alpha 0.25 gives 0.75, and alpha 1.5 gives -0.5. Without a parent alpha is 0, so the result
    // is opaque white.
    const float t = 1.0f - parentColor(parent, sc).alpha;
    return AColor{t, t, t, 1.0f};
}

void CommonTransparencyTex::evalColorBounds(AColor* lower, AColor* upper) {
    parentBounds(parent, lower, upper);
}

Vector CommonTransparencyTex::evalGradient(const ShadingContext& sc) {
    const Vector g = parentGradient(parent, sc);
    // Subtracting from 0 keeps a zero component at +0, where a unary minus would give -0.
    return Vector{0.0f - g.x, 0.0f - g.y, 0.0f - g.z};
}

float CommonAlphaTex::evalFloat(const ShadingContext& sc) { return parentColor(parent, sc).alpha; }

void CommonAlphaTex::evalFloatBounds(float* lower, float* upper) {
    AColor l, u;
    parentBounds(parent, &l, &u);
    *lower = l.alpha;
    *upper = u.alpha;
}

PluginInterface* CommonIntensTex::findInterface(KivoUtils::PluginId id) {
    // The cast picks the base through which the returned pointer is formed. Callers cast it
    // straight back to the interface they asked for, as fillDescriptor does, so id and base must
    // match.
    if (id == KivoUtils::EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    if (id == KivoUtils::EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return nullptr;
}

float CommonIntensTex::evalFloat(const ShadingContext& sc) {
    return intensity(parentColor(parent, sc));
}

void CommonIntensTex::evalFloatBounds(float* lower, float* upper) {
    AColor l, u;
    // The mean rises with each channel, so bounds ordered channel by channel stay ordered.
    parentBounds(parent, &l, &u);
    *lower = intensity(l);
    *upper = intensity(u);
}

Vector CommonIntensTex::evalFloatGradient(const ShadingContext& sc) {
    return parentGradient(parent, sc);
}

int CommonIntensTex::fillDescriptor(const char* a1, const char* a2, const char* kind, void* a4,
                                    void* a5) {
    (void)a1;
    (void)a2;
    // The null test must come first, as strcmp may not be given a null pointer.
    if (!kind || std::strcmp(kind, "MaterialDescriptor") != 0) return 0;
    // From here on the result is 1 even if nothing gets filled in: it reports that the kind was
    // recognised, and the parent's own return value is dropped.
    if (!parent) return 1;
    PluginBase* owner = parent->ownerPlugin();
    if (!owner) return 1;
    PluginInterface* found = owner->findInterface(KivoUtils::EXT_RTTEX);
    if (!found) return 1;
    // The intensity output describes itself as its parent's "color" output.
    static_cast<RTTexInterface*>(found)->fillDescriptor("color", "", kind, a4, a5);
    return 1;
}
