#include "bitmap/tex_custom_bitmap.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "host/identifiers.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "support/char_string.h"

using KivoUtils::AColor;
using KivoUtils::KivoRenderer;
using KivoUtils::ShadingContext;
using KivoUtils::Vector;

namespace {

// Every bound bitmap lies in this folder; the "bmpname" attribute is appended unchanged.
constexpr const char* kBitmapFolder = "c:/temp/";
constexpr const char* kBitmapClassName = "BitmapBuffer";
constexpr const char* kBitmapNameAttribute = "bmpname";
constexpr const char* kFileParamName = "file";
// The mapping flags word: "tile" only, as in the class's parameter description.
static_assert(kMappingHasTile == 1, "TexCustomBitmap is a mapped texture with the flags word 1");
constexpr float kGradientScale = 0.01f;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "bmpname" is scene data, so it must not lead out of kBitmapFolder: a name that starts at a
// root, names a drive or stream (any ':'), or has a ".." segment is refused. Subfolders and
// names that merely contain dots ("..png", "a..b.png") stay allowed.
bool staysInBitmapFolder(const char* name) {
    if (isSeparator(name[0])) return false;
    const char* segment = name;
    for (const char* p = name;; ++p) {
        if (*p == ':') return false;
        if (*p == '\0' || isSeparator(*p)) {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
            if (*p == '\0') return true;
            segment = p + 1;
        }
    }
}

// Writes the one line that says a "bmpname" was refused to the renderer's message log. The
// name is scene data: it is cut at kShownNameBytes bytes and escaped, so that the line stays
// one line of printable text without a printf conversion whatever the name holds. Built on the
// stack, as the log call needs no heap of ours.
void logRefusedName(KivoRenderer* renderer, const char* name) {
    KivoUtils::KivoMessageLog* log = renderer ? renderer->messageLog() : nullptr;
    if (!log) return;
    constexpr std::size_t kShownNameBytes = 120;
    constexpr char kHead[] = "[TexCustomBitmap] Refused \"bmpname\" \"";
    constexpr char kTail[] =
        "\": a bitmap name must stay inside c:/temp/ (no \"..\" segment, no leading \"/\" or "
        "\"\\\", no \":\").\n";
    constexpr char kCut[] = "...";
    // Each shown byte takes at most four characters (\xHH).
    char line[sizeof kHead + kShownNameBytes * 4 + sizeof kCut + sizeof kTail];
    std::size_t n = 0;
    const auto put = [&](const char* text) {
        while (*text) line[n++] = *text++;
    };
    put(kHead);
    std::size_t shown = 0;
    for (; name[shown] != '\0' && shown < kShownNameBytes; ++shown) {
        const unsigned char c = static_cast<unsigned char>(name[shown]);
        if (c == '\\' || c == '"') {
            line[n++] = '\\';
            line[n++] = static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '%') {
            constexpr char kHex[] = "0123456789abcdef";
            line[n++] = '\\';
            line[n++] = 'x';
            line[n++] = kHex[c >> 4];
            line[n++] = kHex[c & 0xf];
        } else {
            line[n++] = static_cast<char>(c);
        }
    }
    if (name[shown] != '\0') put(kCut);
    put(kTail);
    line[n] = '\0';
    // The log is printf-style and the library's texts carry no conversions: '%' is shown as
    // \x25 above, so that the line is its own format and reads the same either way.
    log->print(line);
}

float intensity(const AColor& c) { return ((c.r + c.g) + c.b) / 3.0f; }

}  // namespace

TexCustomBitmap::TexCustomBitmap(KivoUtils::KivoPluginDesc* desc)
    : MappedTexture(desc, kMappingHasTile), fileParam(kFileParamName, "", 0) {}

TexCustomBitmap::~TexCustomBitmap() {
    try {
        releaseBitmap(nullptr);
    } catch (...) {
        // The instance's own render end or deletion raised; a destructor cannot pass that on.
    }
}

void TexCustomBitmap::bindFirst(const ShadingContext& sc) {
    SectionGuard guard(bindLock);
    if (bitmapBound.load(std::memory_order_acquire) != 0) return;
    try {
        bindBitmap(sc);
    } catch (...) {
        // A binding that raises (an allocation failure) counts as attempted: the failure
        // passes out to the host once, and the render goes on with whatever was bound, so
        // that no later query repeats the failure or makes a second instance beside one
        // that renderEnd still has to release. The guard frees bindLock.
        bitmapBound.store(1, std::memory_order_release);
        throw;
    }
    bitmapBound.store(1, std::memory_order_release);
}

void TexCustomBitmap::bindBitmap(const ShadingContext& sc) {
    PluginBase* source = sc.attributeSource();
    if (!source) return;
    auto* attributes = static_cast<KivoUtils::AttributeLookup*>(
        source->findInterface(KivoUtils::kAttributeLookupId));
    if (!attributes) return;
    const char* name = attributes->getStringAttribute(kBitmapNameAttribute);
    if (!name) return;
    if (!staysInBitmapFolder(name)) {
        // Once per render at most: the binding runs once per render, under bindLock.
        logRefusedName(sc.renderer(), name);
        return;
    }

    CharStringHandle path(kBitmapFolder);
    path.append(name);
    // Set before the renderer is looked at, so "file" holds the path even if binding stops.
    fileParam.setString(path.chars(), 0, 0.0);

    KivoRenderer* renderer = sc.renderer();
    if (!renderer) return;
    auto* access = static_cast<KivoUtils::ClassRegistryAccess*>(
        renderer->findInterface(KivoUtils::kClassRegistryAccessId));
    if (!access) return;
    KivoUtils::ClassRegistry* registry = access->getClassRegistry();
    if (!registry) return;
    PluginDesc* desc = registry->findPluginDesc(kBitmapClassName);
    if (!desc) return;

    // The host's "BitmapBuffer" instances are KivoPlugin objects.
    auto* instance = static_cast<KivoUtils::KivoPlugin*>(desc->newPlugin(nullptr));
    if (!instance) return;
    // Handing "file" over copies it, which can raise an allocation failure. The instance has
    // not begun a render then, so it is deleted here (through its own descriptor, as render
    // end would) instead of being kept for a render end that it must not get.
    try {
        instance->setParameter(&fileParam);
    } catch (...) {
        if (PluginDesc* own = instance->getPluginDesc()) own->deletePlugin(instance);
        throw;
    }
    bitmapPlugin = instance;
    bitmapRenderer = renderer;
    bitmapPlugin->renderBegin(renderer);
    bitmapPlugin->frameBegin(renderer);
    bitmapSampler = static_cast<KivoUtils::BitmapSampler*>(
        bitmapPlugin->findInterface(KivoUtils::kBitmapSamplerId));
}

AColor TexCustomBitmap::evalColor(const ShadingContext& sc) {
    const std::uint32_t contextFlags = sc.contextFlags();
    ResultTable* const table = queryTable(sc, contextFlags);
    AColor hit;
    if (table && table->find(sc.cacheIndex(), sc.cacheTag(), &hit)) return hit;
    if (!atDefaults()) return evalColorMissed(sc, contextFlags, table);
    return missedColor(DefaultColorStage{}, sc, contextFlags, table, [this, &sc] {
        return mappedColor(DefaultMapping{}, sc, [this, &sc](const MappedUvw& m) {
            return lookUp(sc, m.uvw, m.duvw, sc.wantsFiltering() != 0);
        });
    });
}

AColor TexCustomBitmap::getMappedColor(const ShadingContext& sc, bool* valid) {
    const RawColor r = mappedColor(*this, sc, [this, &sc](const MappedUvw& m) {
        return lookUp(sc, m.uvw, m.duvw, sc.wantsFiltering() != 0);
    });
    *valid = r.valid;
    return r.color;
}

AColor TexCustomBitmap::sampleColor(const ShadingContext& sc, const Vector& uvw) {
    return lookUp(sc, uvw, uvw, false);
}

AColor TexCustomBitmap::sampleColorFiltered(const ShadingContext& sc, const Vector& uvw,
                                            const Vector& duvw) {
    return lookUp(sc, uvw, duvw, true);
}

void TexCustomBitmap::sampleColorBounds(AColor* lower, AColor* upper) {
    *lower = AColor{0.0f, 0.0f, 0.0f, 0.0f};
    *upper = AColor{1.0f, 1.0f, 1.0f, 1.0f};
}

Vector TexCustomBitmap::sampleGradient(const ShadingContext& sc, const Vector& uvw,
                                       const Vector& duvw) {
    const bool filtered = sc.wantsFiltering() != 0;
    // Through the virtual lookups, so the samples bind lazily like any other query.
    auto sampleAt = [&](const Vector& p) {
        return filtered ? sampleColorFiltered(sc, p, duvw) : sampleColor(sc, p);
    };
    // The mapped UVW is finite, but a step along a footprint that is not finite (or that
    // overflows) is not: such a point is not sampled, as no sampling sees a UVW that is not
    // finite, and the intensity there counts as I0, so that axis differs by 0.
    const auto intensityAt = [&](const Vector& p, float atUvw) {
        return std::isfinite(p.x) && std::isfinite(p.y) ? intensity(sampleAt(p)) : atUvw;
    };
    const float i0 = intensity(sampleAt(uvw));
    const float i1 = intensityAt(Vector{uvw.x + duvw.x, uvw.y, uvw.z}, i0);
    const float i2 = intensityAt(Vector{uvw.x, uvw.y + duvw.y, uvw.z}, i0);

    float gx = i1 - i0;
    if (duvw.x != 0.0f) gx = gx / duvw.x;  // a NaN footprint divides too
    float gy = i2 - i0;
    if (duvw.y != 0.0f) gy = gy / duvw.y;
    return Vector{(0.0f - gx) * kGradientScale, (0.0f - gy) * kGradientScale, 0.0f};
}

void TexCustomBitmap::releaseBitmap(KivoRenderer* caller) {
    if (KivoUtils::KivoPlugin* instance = bitmapPlugin) {
        // The instance's render end gets the renderer it began with, when that renderer is
        // known to be there still: the one this texture renders on, or the one the releasing
        // call names. An instance bound by a query outside a render began with whatever
        // renderer that query's context named, which may be gone by now; it gets null rather
        // than a pointer that may dangle.
        KivoRenderer* began = bitmapRenderer;
        KivoRenderer* endWith = began == renderingOn || began == caller ? began : nullptr;
        bitmapPlugin = nullptr;
        bitmapSampler = nullptr;
        bitmapRenderer = nullptr;
        bitmapBound.store(0, std::memory_order_release);
        // Unbound before the instance is called, so that nothing can release it twice; an
        // instance whose render end raises is still deleted.
        const auto deleteInstance = [instance] {
            if (PluginDesc* desc = instance->getPluginDesc()) desc->deletePlugin(instance);
        };
        try {
            instance->renderEnd(endWith);
        } catch (...) {
            deleteInstance();
            throw;
        }
        deleteInstance();
        return;
    }
    bitmapBound.store(0, std::memory_order_release);
}

void TexCustomBitmap::renderBegin(KivoRenderer* renderer) {
    MappedTexture::renderBegin(renderer);
    // The previous render's renderEnd has released its instance, unless a query after it
    // (or before the first render) bound one, or the previous render had no render end:
    // that instance is released as renderEnd would, since dropping it here would leave it
    // to nobody.
    releaseBitmap(renderer);
    renderingOn = renderer;
}

void TexCustomBitmap::renderEnd(KivoRenderer* renderer) {
    MappedTexture::renderEnd(renderer);
    releaseBitmap(renderer);
    renderingOn = nullptr;
}

void TexCustomBitmap::frameBegin(KivoRenderer* renderer) {
    MappedTexture::frameBegin(renderer);
    if (bitmapPlugin) bitmapPlugin->frameBegin(renderer);
}

void TexCustomBitmap::frameEnd(KivoRenderer* renderer) {
    MappedTexture::frameEnd(renderer);
    if (bitmapPlugin) bitmapPlugin->frameEnd(renderer);
}
