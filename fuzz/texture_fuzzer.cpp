// Drives TexCustomBitmap through the loaded plug-in as a host would, with everything the host
// may hand it taken from the input: parameter values set through the instance's parameter
// list (out-of-range integers, NaN, infinities, zero and huge sizes, negative levels),
// textures connected to its inputs, the UVW, derivative and transform of its generator, the
// shading contexts' flags, threads, cache indices and tags, the "bmpname" text, and the order
// of render begin, frames, queries, frame end, render end and deletion over a few instances
// and two renderers, including the orders a host should not issue (a second render begin, a
// render end naming the other renderer or none begun, a deletion during a render), and
// textures connected to "uvwgen".
//
// Besides the sanitizers, it checks what holds for every input: only the allocation failure
// leaves the plug-in; a result served by the cache equals the one computed past it; the derived
// outputs agree with the colour; bounds are ordered; a bound "file" stays inside c:/temp/; the
// sampler never sees a coordinate that is not finite; every "BitmapBuffer" instance is ended
// and deleted once, at most one per texture and render; a noise service is published on a
// renderer exactly while some texture renders on it, and nothing is withdrawn that was not.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/bitmap_sampler.h"
#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/parameter_values.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "host/texture_interfaces.h"
#include "host/uvw_generator.h"
#include "render/scene/constant_textures.h"
#include "tests/harness/owned_bitmap_sampler.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/recording_message_log.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_renderer.h"
#include "tests/harness/test_shading_context.h"
#include "tests/harness/test_uvw_generator.h"

namespace {

using KivoUtils::AColor;
using KivoUtils::KivoParameterList;
using KivoUtils::KivoParamKind;
using KivoUtils::Matrix;
using KivoUtils::PluginId;
using KivoUtils::ShadingContext;
using KivoUtils::Vector;

// A property that every input must keep; a broken one is a finding.
#define FUZZ_CHECK(condition, what)                                                         \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "texture_fuzzer: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

constexpr int kMaxTextures = 3;
constexpr int kMaxSteps = 48;
constexpr int kMaxThreads = 16;
// Hosts number the entries of a thread densely, so an index stays near the samples of a
// bucket; this bound keeps the tables of a run within the fuzzer's memory limit.
constexpr int kMaxCacheIndex = 1 << 16;
constexpr const char* kFolder = "c:/temp/";

bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0 || a == b;  // 0 and -0 alike
}

bool sameColor(const AColor& a, const AColor& b) {
    return sameFloat(a.r, b.r) && sameFloat(a.g, b.g) && sameFloat(a.b, b.b) &&
           sameFloat(a.alpha, b.alpha);
}

float pickFloat(FuzzedDataProvider& in) {
    static const float kSpecial[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     -1.0f,
                                     0.5f,
                                     2.0f,
                                     0.25f,
                                     1.000001f,
                                     -1.000001f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -1e18f,
                                     1e30f,
                                     16777216.0f,
                                     2147483648.0f,
                                     -2147483904.0f,
                                     255.999f,
                                     256.0f};
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return in.PickValueInArray(kSpecial);
        case 1:
            return in.ConsumeFloatingPointInRange(-4.0f, 4.0f);
        case 2: {
            const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default:
            return static_cast<float>(in.ConsumeIntegralInRange(-3, 3)) * 0.5f;
    }
}

int pickInt(FuzzedDataProvider& in) {
    static const int kSpecial[] = {0,
                                   1,
                                   2,
                                   3,
                                   4,
                                   5,
                                   -1,
                                   -2,
                                   std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max(),
                                   1 << 24};
    return in.ConsumeBool() ? in.PickValueInArray(kSpecial) : in.ConsumeIntegral<int>();
}

Vector pickVector(FuzzedDataProvider& in) {
    return Vector{pickFloat(in), pickFloat(in), pickFloat(in)};
}

AColor pickColor(FuzzedDataProvider& in) {
    return AColor{pickFloat(in), pickFloat(in), pickFloat(in), pickFloat(in)};
}

// ---------------------------------------------------------------------------------------------
// Host objects

// A plug-in on "uvwgen" that is no generator.
class NotAGenerator final : public PluginBase {};

// The attribute source of every query: "bmpname" is bmpname while hasName is set.
struct FuzzAttributes {
    void update() { source.bmpname = hasName ? bmpname.c_str() : nullptr; }

    harness::TestAttributeSource source{nullptr};
    bool hasName = true;
    std::string bmpname;
};

class BitmapClass;

// A "BitmapBuffer" instance whose sampler answers a colour made from the UV and a few values
// of the input, which may be NaN, infinite or the no-colour marker.
class BitmapInstance final : public KivoUtils::KivoPlugin {
public:
    BitmapInstance(BitmapClass* owner, KivoUtils::KivoPluginDesc* desc, bool knowsDesc,
                   bool hasSampler, AColor base)
        : KivoPlugin(desc),
          owner(owner),
          knowsDesc(knowsDesc),
          hasSampler(hasSampler),
          base(base) {}

    // Null when the instance is to be dropped rather than deleted by the texture.
    PluginDesc* getPluginDesc() override {
        return knowsDesc ? KivoPlugin::getPluginDesc() : nullptr;
    }

    PluginInterface* findInterface(PluginId id) override {
        if (id == KivoUtils::kBitmapSamplerId && hasSampler) return &sampler;
        return KivoPlugin::findInterface(id);
    }
    PluginBase* ownerPlugin() override { return this; }
    void renderBegin(KivoUtils::KivoRenderer*) override;
    void renderEnd(KivoUtils::KivoRenderer*) override {
        FUZZ_CHECK(begun && !ended, "a BitmapBuffer render ended without a begin, or twice");
        ended = true;
    }
    void frameBegin(KivoUtils::KivoRenderer* renderer) override {
        KivoPlugin::frameBegin(renderer);
        FUZZ_CHECK(begun && !ended, "a BitmapBuffer frame began outside its render");
        ++frames;
    }

    BitmapClass* owner;
    bool knowsDesc;
    bool hasSampler;
    AColor base;
    bool begun = false;
    bool ended = false;
    int frames = 0;

private:
    friend class harness::OwnedBitmapSampler<BitmapInstance>;
    void sampleSize(int* width, int* height) { *width = *height = 16; }
    void sampleColor(AColor* result, const float* uv, int mode) {
        FUZZ_CHECK(mode == 1, "the point lookup's mode is 1");
        *result = colorAt(uv);
    }
    void sampleColorFiltered(AColor* result, const float* uv, const float* duv, int tiling) {
        (void)duv;
        (void)tiling;
        *result = colorAt(uv);
    }
    AColor colorAt(const float* uv) {
        FUZZ_CHECK(begun && !ended && frames > 0,
                   "a lookup outside the instance's render and frames");
        FUZZ_CHECK(std::isfinite(uv[0]) && std::isfinite(uv[1]),
                   "the sampler was handed a coordinate that is not finite");
        return AColor{base.r * uv[0], base.g * uv[1], base.b, base.alpha};
    }

    harness::OwnedBitmapSampler<BitmapInstance> sampler{this};
};

// Whether file names a place inside c:/temp/ once its "." and ".." segments are resolved,
// without a drive, a stream or a root of its own.
bool insideFolder(const char* file) {
    const std::size_t prefix = std::strlen(kFolder);
    if (std::strncmp(file, kFolder, prefix) != 0) return false;
    const std::string name = file + prefix;
    if (name.find(':') != std::string::npos) return false;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment == "..") {
            if (--depth < 0) return false;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

class BitmapClass final : public KivoUtils::KivoPluginDesc {
public:
    BitmapClass() : KivoPluginDesc(&rows) {}
    ~BitmapClass() override {
        for (BitmapInstance* b : alive) delete b;
    }

    PluginId getClassId() override { return 0x424D4246ull; }
    PluginBase* newPlugin(void*) override {
        if (answersNull) return nullptr;
        auto* b = new BitmapInstance(this, this, knowsDesc, hasSampler, base);
        alive.insert(b);
        return b;
    }
    void deletePlugin(PluginBase* instance) override {
        auto* b = static_cast<BitmapInstance*>(instance);
        FUZZ_CHECK(alive.erase(b) == 1, "a BitmapBuffer instance deleted twice or never made");
        FUZZ_CHECK(b->ended, "a BitmapBuffer instance deleted before its render end");
        delete b;
    }
    int supportsInterface(PluginId) override { return 0; }
    const char* getName() override { return "BitmapBuffer"; }

    // Instances without a descriptor are dropped by the texture; the host cleans them up.
    void dropEnded() {
        for (auto it = alive.begin(); it != alive.end();) {
            if ((*it)->ended && !(*it)->getPluginDesc()) {
                delete *it;
                it = alive.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool answersNull = false;
    bool knowsDesc = true;
    bool hasSampler = true;
    AColor base{1.0f, 1.0f, 1.0f, 1.0f};
    // The "bmpname" text that the attribute source answers.
    const std::string* bmpname = nullptr;
    std::set<BitmapInstance*> alive;

    // Instances that a texture still holds: made and not yet ended.
    int held() const {
        int n = 0;
        for (const BitmapInstance* b : alive) n += b->begun && !b->ended ? 1 : 0;
        return n;
    }

private:
    KivoUtils::KivoParameterListDesc rows;
};

// The kit's renderer, with a "BitmapBuffer" class of its own that its registry offers while
// knowsBitmapClass is set, and a log whose texts must carry no conversions.
class FuzzRenderer final : public harness::TestRenderer {
public:
    FuzzRenderer() : TestRenderer(1, &bitmapClass, nullptr, &log) {}

    void offerBitmapClass(bool knowsBitmapClass) {
        registry.bitmapClass = knowsBitmapClass ? &bitmapClass : nullptr;
    }
    // Whether every text logged since the last look was free of conversions.
    bool logClean() {
        bool clean = true;
        for (const std::string& format : log.formats)
            clean = clean && format.find('%') == std::string::npos;
        log.formats.clear();
        log.messages.clear();
        return clean;
    }

    BitmapClass bitmapClass;

private:
    harness::RecordingMessageLog log;
};

void BitmapInstance::renderBegin(KivoUtils::KivoRenderer*) {
    FUZZ_CHECK(!begun, "a BitmapBuffer instance began its render twice");
    begun = true;
    KivoUtils::KivoPluginParameter* file = getParameter("file");
    const char* text = file ? file->getString(0, 0.0) : nullptr;
    FUZZ_CHECK(text != nullptr, "a BitmapBuffer instance began without its \"file\"");
    FUZZ_CHECK(insideFolder(text), "a bound \"file\" leads out of c:/temp/");
    FUZZ_CHECK(owner->bmpname && std::string(kFolder) + owner->bmpname->c_str() == text,
               "\"file\" is not c:/temp/ followed by \"bmpname\"");
}

// ---------------------------------------------------------------------------------------------
// The plug-in

struct Library {
    harness::PluginLibrary library;
    PluginDesc* desc = nullptr;
    const KivoUtils::KivoParameterListDesc* rows = nullptr;
};

Library* loaded = nullptr;

// One texture instance with the host's handles on it.
struct Texture {
    PluginBase* instance = nullptr;
    KivoUtils::KivoPluginInterface* plugin = nullptr;
    KivoUtils::TextureInterface* color = nullptr;
    KivoParameterList* params = nullptr;
    // The renderer of its render, from render begin to render end or deletion; null when
    // none runs.
    KivoUtils::KivoRenderer* renderingOn = nullptr;
};

// Connections made to texture inputs live as long as the run.
struct Connections {
    std::vector<std::unique_ptr<refhost::ConstantColorTexture>> colors;
    std::vector<std::unique_ptr<refhost::ConstantFloatTexture>> floats;
};

// Sets one row of t from the input: a value of the row's kind, a value of another kind, a
// reset, or a connection; texture inputs may be connected to an earlier texture's outputs,
// never to their own texture's (hosts refuse loops).
void setParameter(FuzzedDataProvider& in, std::vector<Texture>& textures, std::size_t which,
                  Connections& connections, harness::ClearingUvwGenerator& generator,
                  NotAGenerator& other) {
    Texture& t = textures[which];
    const int rowCount = loaded->rows->rowCount();
    const KivoUtils::KivoParamRow* row =
        loaded->rows->row(in.ConsumeIntegralInRange(0, rowCount - 1));
    const char* name = row->name.c_str();
    KivoParameterList* p = t.params;
    switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            p->reset(name);
            return;
        case 1:
            p->setBool(name, in.ConsumeBool());
            return;
        case 2:
        case 3:
            p->setInt(name, pickInt(in));
            return;
        case 4:
        case 5:
            p->setFloat(name, pickFloat(in));
            return;
        default:
            break;
    }
    // A connection of the row's kind.
    const Texture* source = which > 0 && in.ConsumeBool()
                                ? &textures[in.ConsumeIntegralInRange<std::size_t>(0, which - 1)]
                                : nullptr;
    switch (row->kind) {
        case KivoParamKind::Texture: {
            KivoUtils::TextureInterface* value = nullptr;
            if (source) {
                value = in.ConsumeBool() ? source->params->outputTexture("out_transparency")
                                         : source->color;
            } else if (in.ConsumeBool()) {
                connections.colors.push_back(
                    std::make_unique<refhost::ConstantColorTexture>(pickColor(in)));
                value = connections.colors.back().get();
            }
            p->setTexture(name, value);
            return;
        }
        case KivoParamKind::TextureFloat: {
            KivoUtils::TextureFloatInterface* value = nullptr;
            if (source) {
                value = source->params->outputTextureFloat(in.ConsumeBool() ? "out_alpha"
                                                                            : "out_intensity");
            } else if (in.ConsumeBool()) {
                connections.floats.push_back(
                    std::make_unique<refhost::ConstantFloatTexture>(pickFloat(in)));
                value = connections.floats.back().get();
            }
            p->setTextureFloat(name, value);
            return;
        }
        case KivoParamKind::Plugin: {
            // A texture answers EXT_TEXTURE too, with a texture interface, and must be refused
            // as a generator: an earlier texture or this one (so that deleting the last texture
            // never leaves another one connected to it).
            PluginBase* value = nullptr;
            switch (in.ConsumeIntegralInRange(0, 3)) {
                case 0:
                    break;
                case 1:
                    value = &other;
                    break;
                case 2:
                    value = textures[in.ConsumeIntegralInRange<std::size_t>(0, which)].instance;
                    break;
                default:
                    value = &generator;
                    break;
            }
            p->setPlugin(name, value);
            return;
        }
        default:
            p->setInt(name, pickInt(in));
            return;
    }
}

int pickThread(FuzzedDataProvider& in, int threadCount) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return in.PickValueInArray({-1, threadCount, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()});
        default:
            return in.ConsumeIntegralInRange(0, threadCount > 1 ? threadCount - 1 : 0);
    }
}

int pickCacheIndex(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return in.PickValueInArray({-1, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max(), kMaxCacheIndex});
        case 1:
            return in.ConsumeIntegralInRange(0, kMaxCacheIndex);
        default:
            return in.ConsumeIntegralInRange(0, 40);
    }
}

std::uint32_t pickFlags(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return in.ConsumeIntegral<std::uint32_t>();
        case 1:
            return KivoUtils::kContextSignOnly;
        case 2:
            return KivoUtils::kContextSignOnly | KivoUtils::kContextNoResultCache;
        default:
            return 0;
    }
}

// One query of texture t at a context made from the input, and the checks that hold for it.
void query(FuzzedDataProvider& in, Texture& t, harness::TestShadingContext& sc,
           harness::ClearingUvwGenerator& generator, std::uint32_t* nextTag) {
    sc.filtering = in.ConsumeIntegralInRange(0, 2);
    sc.flags = pickFlags(in);
    // Mostly a fresh tag per evaluation, as hosts must give, which the repeated ask below
    // reuses. Sometimes a tag that breaks that rule: 0, the mark of an empty entry, or one of
    // the upper half, which the fresh tags of a run never reach. A stale colour may then be
    // served, so only the sanitizers judge such a query.
    const bool hostTag = in.ConsumeIntegralInRange(0, 15) != 0;
    if (hostTag) {
        sc.tag = (*nextTag)++;
    } else {
        sc.tag = in.ConsumeBool() ? 0u : in.ConsumeIntegralInRange(0x80000000u, 0xFFFFFFFFu);
    }
    sc.uvw = pickVector(in);
    sc.duvw = pickVector(in);
    generator.clearsValid = in.ConsumeIntegralInRange(0, 7) == 0;
    generator.hasTransform = in.ConsumeBool();
    for (Vector& column : generator.transform.col) column = pickVector(in);

    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1: {
            const AColor first = t.color->evalColor(sc);
            if (!hostTag) return;
            harness::TestShadingContext again = sc;
            // Asked again at the same point: from the cache when it served the first ask,
            // and past it.
            FUZZ_CHECK(sameColor(t.color->evalColor(again), first),
                       "a repeated ask gave another colour");
            again.flags |= KivoUtils::kContextNoResultCache;
            FUZZ_CHECK(sameColor(t.color->evalColor(again), first),
                       "the cached colour differs from the one computed past the cache");
            KivoUtils::TextureFloatInterface* alpha = t.params->outputTextureFloat("out_alpha");
            KivoUtils::TextureFloatInterface* intensity =
                t.params->outputTextureFloat("out_intensity");
            FUZZ_CHECK(sameFloat(alpha->evalFloat(sc), first.alpha),
                       "out_alpha differs from the colour's alpha");
            FUZZ_CHECK(sameFloat(intensity->evalFloat(sc), ((first.r + first.g) + first.b) / 3.0f),
                       "out_intensity differs from the colour's intensity");
            return;
        }
        case 2: {
            AColor lower, upper;
            t.color->evalColorBounds(&lower, &upper);
            const float l[4] = {lower.r, lower.g, lower.b, lower.alpha};
            const float u[4] = {upper.r, upper.g, upper.b, upper.alpha};
            for (int i = 0; i < 4; ++i) {
                FUZZ_CHECK(!(l[i] > u[i]), "a lower bound above its upper bound");
            }
            return;
        }
        case 3:
            (void)t.color->evalGradient(sc);
            return;
        case 4: {
            KivoUtils::TextureInterface* transparency = t.params->outputTexture("out_transparency");
            (void)transparency->evalColor(sc);
            (void)transparency->evalGradient(sc);
            AColor lower, upper;
            transparency->evalColorBounds(&lower, &upper);
            return;
        }
        default: {
            KivoUtils::TextureFloatInterface* alpha = t.params->outputTextureFloat("out_alpha");
            KivoUtils::TextureFloatInterface* intensity =
                t.params->outputTextureFloat("out_intensity");
            float lower, upper;
            alpha->evalFloatBounds(&lower, &upper);
            intensity->evalFloatBounds(&lower, &upper);
            (void)alpha->evalFloatGradient(sc);
            (void)intensity->evalFloatGradient(sc);
            auto* rt = static_cast<KivoUtils::RTTexInterface*>(
                static_cast<PluginInterface*>(intensity)->ownerPlugin()->findInterface(
                    KivoUtils::EXT_RTTEX));
            FUZZ_CHECK(rt != nullptr, "out_intensity answers EXT_RTTEX");
            rt->fillDescriptor(nullptr, nullptr, in.ConsumeBool() ? "MaterialDescriptor" : "x",
                               nullptr, nullptr);
            return;
        }
    }
}

Texture newTexture() {
    Texture t;
    t.instance = loaded->desc->newPlugin(nullptr);
    FUZZ_CHECK(t.instance != nullptr, "newPlugin answered null");
    t.plugin = static_cast<KivoUtils::KivoPluginInterface*>(
        t.instance->findInterface(KivoUtils::EXT_KIVO_PLUGIN));
    t.color = static_cast<KivoUtils::TextureInterface*>(
        t.instance->findInterface(KivoUtils::EXT_TEXTURE));
    FUZZ_CHECK(t.plugin && t.color && t.plugin->paramList, "an instance without its interfaces");
    t.params = t.plugin->paramList;
    return t;
}

void run(FuzzedDataProvider& in) {
    FuzzRenderer renderers[2];
    harness::ClearingUvwGenerator generator;
    NotAGenerator other;
    FuzzAttributes attributes;
    attributes.update();
    for (FuzzRenderer& r : renderers) r.bitmapClass.bmpname = &attributes.bmpname;
    Connections connections;
    std::vector<Texture> textures;
    const int textureCount = in.ConsumeIntegralInRange(1, kMaxTextures);
    for (int i = 0; i < textureCount; ++i) {
        textures.push_back(newTexture());
        textures.back().params->setPlugin("uvwgen", &generator);
    }
    std::uint32_t nextTag = 1;

    auto anyRendering = [&] {
        for (const Texture& t : textures) {
            if (t.renderingOn) return true;
        }
        return false;
    };
    // What the renderers' own records must show after every step.
    auto checkRenderers = [&] {
        for (FuzzRenderer& r : renderers) {
            bool rendered = false;
            for (const Texture& t : textures) rendered = rendered || t.renderingOn == &r;
            const bool published =
                r.KivoRenderer::findInterface(KivoUtils::EXT_COMMON_TEXTURE_NOISE) != nullptr;
            FUZZ_CHECK(published == rendered,
                       "a noise service published where no texture renders, or missing");
            FUZZ_CHECK(r.noisePublished - r.noiseWithdrawn == (published ? 1 : 0),
                       "the noise service attached and withdrawn unequally");
            FUZZ_CHECK(r.logClean(), "a logged text with conversions");
        }
    };
    auto deleteTexture = [&](Texture& t) {
        loaded->desc->deletePlugin(t.instance);
        t = Texture{};
    };

    for (int step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
        const std::size_t which = in.ConsumeIntegralInRange<std::size_t>(0, textures.size() - 1);
        Texture& t = textures[which];
        FuzzRenderer& renderer = renderers[in.ConsumeBool() ? 1 : 0];
        switch (in.ConsumeIntegralInRange(0, 15)) {
            case 0:  // the host's settings between renders
                if (!anyRendering()) {
                    renderer.settings.threadCount = in.ConsumeIntegralInRange(-1, kMaxThreads);
                    renderer.answersRegistryAccess = in.ConsumeIntegralInRange(0, 7) != 0;
                    renderer.accessHasRegistry = in.ConsumeIntegralInRange(0, 7) != 0;
                    renderer.offerBitmapClass(in.ConsumeIntegralInRange(0, 7) != 0);
                    renderer.bitmapClass.answersNull = in.ConsumeIntegralInRange(0, 7) == 0;
                    renderer.bitmapClass.knowsDesc = in.ConsumeIntegralInRange(0, 7) != 0;
                    renderer.bitmapClass.hasSampler = in.ConsumeIntegralInRange(0, 7) != 0;
                    renderer.bitmapClass.base = pickColor(in);
                    attributes.source.answersLookup = in.ConsumeIntegralInRange(0, 7) != 0;
                    attributes.hasName = in.ConsumeIntegralInRange(0, 7) != 0;
                    attributes.bmpname = in.ConsumeRandomLengthString(64);
                    attributes.update();
                }
                break;
            case 1:
            case 2:
            case 3:
                setParameter(in, textures, which, connections, generator, other);
                break;
            case 4:  // render begin, also a second one without render end
                t.plugin->renderBegin(&renderer);
                t.renderingOn = &renderer;
                break;
            case 5:  // render end naming either renderer, also without a render begin
                t.plugin->renderEnd(&renderer);
                t.renderingOn = nullptr;
                break;
            case 6:
                t.plugin->frameBegin(&renderer);
                break;
            case 7:
                t.plugin->frameEnd(&renderer);
                break;
            case 8:  // the last texture deleted in whatever state it is, a new one in its place
                if (which + 1 == textures.size()) {
                    deleteTexture(t);
                    t = newTexture();
                    t.params->setPlugin("uvwgen", &generator);
                }
                break;
            default: {
                harness::TestShadingContext sc;
                sc.render = in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : &renderer;
                sc.attributes =
                    in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : &attributes.source;
                sc.thread = pickThread(in, renderer.settings.threadCount);
                sc.index = pickCacheIndex(in);
                query(in, t, sc, generator, &nextTag);
                break;
            }
        }
        int held = 0;
        for (FuzzRenderer& r : renderers) {
            r.bitmapClass.dropEnded();
            held += r.bitmapClass.held();
        }
        FUZZ_CHECK(held <= static_cast<int>(textures.size()),
                   "more BitmapBuffer instances held than textures");
        checkRenderers();
    }

    // Deletion alone gives back whatever a texture still holds, in any state; the last one
    // first, so that no texture is left connected to a deleted one.
    for (auto it = textures.rbegin(); it != textures.rend(); ++it) deleteTexture(*it);
    checkRenderers();
    for (FuzzRenderer& r : renderers) {
        r.bitmapClass.dropEnded();
        FUZZ_CHECK(r.bitmapClass.alive.empty(), "a BitmapBuffer instance left undeleted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Loaded once, before fuzzing starts, so that the fuzzer sees the plug-in's coverage.
    loaded = new Library;
    FUZZ_CHECK(loaded->library.ok(), "the plug-in did not load");
    loaded->desc = loaded->library.findPluginDesc("TexCustomBitmap");
    FUZZ_CHECK(loaded->desc != nullptr, "no TexCustomBitmap descriptor");
    loaded->rows = static_cast<KivoUtils::KivoPluginDesc*>(loaded->desc)->paramListDesc;
    FUZZ_CHECK(loaded->rows && loaded->rows->rowCount() > 0, "no parameter rows");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    try {
        run(in);
    } catch (char* text) {
        // No input asks for more memory than the fuzzer allows, so no allocation may fail.
        std::fprintf(stderr, "texture_fuzzer: allocation failure raised: %s\n", text);
        std::abort();
    }
    return 0;
}
