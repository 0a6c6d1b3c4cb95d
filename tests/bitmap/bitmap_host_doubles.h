// Host doubles for driving a TexCustomBitmap through a render: a renderer with a class
// registry, attribute sources, a UVW generator, shading contexts that carry their UVW, and a
// recording "BitmapBuffer" plug-in with its sampler. All recorders are safe to use from many
// render threads at once.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/bitmap_sampler.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/parameter_values.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"
#include "host/shading_context.h"
#include "host/uvw_generator.h"

namespace bitmap_test {

// Events of several host objects in the order they happened.
class EventLog {
public:
    void add(const std::string& event);
    std::vector<std::string> events() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

// A shading context whose UVW generator answers uvw and duvw. Result caching is off unless a
// test turns it on.
struct TestShadingContext : KivoUtils::ShadingContext {
    TestShadingContext(KivoUtils::KivoRenderer* renderer, PluginBase* attributeSource,
                       KivoUtils::Vector uvw, KivoUtils::Vector duvw = {0.0f, 0.0f, 0.0f});

    KivoUtils::Vector uvw;
    KivoUtils::Vector duvw;
};

// Answers getUVW and getUVWDerivative from the TestShadingContext, and getUVWTransform with
// transform when hasTransform is set (otherwise it leaves ok false).
class TestUvwGenerator final : public PluginBase {
public:
    explicit TestUvwGenerator(EventLog* log) : generator(this), log(log) {}
    // EXT_TEXTURE gives the generator, and logs "uvwgen lookup".
    PluginInterface* findInterface(KivoUtils::PluginId id) override;

    bool hasTransform = false;
    KivoUtils::Matrix transform{};

private:
    class Generator final : public KivoUtils::UvwGenerator {
    public:
        explicit Generator(PluginBase* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        KivoUtils::Vector getUVW(const KivoUtils::ShadingContext& sc, bool* valid) override;
        KivoUtils::Vector getUVWDerivative(const KivoUtils::ShadingContext& sc,
                                           bool* unused) override;
        KivoUtils::Matrix getUVWTransform(const KivoUtils::ShadingContext& sc, bool* ok) override;

    private:
        PluginBase* owner;
    };
    Generator generator;
    EventLog* log;
};

// The attribute source of a shaded object: "bmpname" is bmpname (none when null). Counts how
// often a string attribute is asked for.
class TestAttributeSource final : public PluginBase {
public:
    explicit TestAttributeSource(const char* bmpname, bool answersLookup = true)
        : bmpname(bmpname), answersLookup(answersLookup), lookup(this) {}
    PluginInterface* findInterface(KivoUtils::PluginId id) override;

    const char* bmpname;
    bool answersLookup;
    std::atomic<int> stringAsks{0};

private:
    class Lookup final : public KivoUtils::AttributeLookup {
    public:
        explicit Lookup(TestAttributeSource* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        int getIntAttribute(const char*, int*) override { return 0; }
        int getFloatAttribute(const char*, float*) override { return 0; }
        int getColorAttribute(const char*, KivoUtils::AColor*) override { return 0; }
        int getVectorAttribute(const char*, KivoUtils::Vector*) override { return 0; }
        int hasAttribute(const char* name) override;
        const char* getStringAttribute(const char* name) override;

    private:
        TestAttributeSource* owner;
    };
    Lookup lookup;
};

// One recorded lookup of a BitmapSampler.
struct SamplerCall {
    enum class Kind { Point, Filtered };
    Kind kind;
    float u, v;
    float du, dv;  // 0 for point lookups
    int modeOrTiling;
};

class BitmapBufferDesc;

// A "BitmapBuffer" instance: a KivoPlugin whose parameter list keeps "file", answering
// kBitmapSamplerId (unless told not to) with a sampler whose colour at (u, v) is
// (0.5u, 0.5u, 0.5u, v), so its intensity grows by 0.5 per unit of u. Logs its lifecycle as
// "bitmap<N> <operation>". Its memory outlives its deletion (until its class is destroyed), so
// that a use after deletion is counted rather than undefined.
class BitmapBufferInstance final : public KivoUtils::KivoPlugin {
public:
    BitmapBufferInstance(BitmapBufferDesc* owner, KivoUtils::KivoPluginDesc* desc, int id,
                         bool hasSampler);
    ~BitmapBufferInstance() override;

    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }
    void renderBegin(KivoUtils::KivoRenderer* renderer) override;
    void renderEnd(KivoUtils::KivoRenderer* renderer) override;
    void frameBegin(KivoUtils::KivoRenderer* renderer) override;
    void frameEnd(KivoUtils::KivoRenderer* renderer) override;
    // Remembers the value object handed over, then stores it as the host does.
    int setParameter(KivoUtils::KivoPluginParameter* value) override;

    // The text of the stored "file" value, or "<none>" when there is none.
    std::string file();
    std::vector<SamplerCall> lookups() const;

    const int id;
    // The value object last given to setParameter; the texture's own, not the stored copy.
    KivoUtils::KivoPluginParameter* givenParameter = nullptr;
    // The renderers its render began and ended with, and how often it ended.
    KivoUtils::KivoRenderer* begunWith = nullptr;
    KivoUtils::KivoRenderer* endedWith = nullptr;
    int renderEnds = 0;
    // Set by its class's deletePlugin.
    std::atomic<bool> deleted{false};

private:
    class Sampler final : public KivoUtils::BitmapSampler {
    public:
        explicit Sampler(BitmapBufferInstance* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        void getSize(int* width, int* height) override;
        void lookupColor(KivoUtils::AColor* result, const float* uv, int mode) override;
        void lookupColorFiltered(KivoUtils::AColor* result, const float* uv, const float* duv,
                                 int tiling) override;

    private:
        BitmapBufferInstance* owner;
    };
    void log(const char* operation);
    // Counts a call made after the instance was deleted.
    void checkAlive() const;
    // At deletion: gives the parameter list back now, as its destructor would, since the
    // values in it may come from a library that is unloaded before the memory is freed.
    void retire();
    friend class BitmapBufferDesc;

    BitmapBufferDesc* owner;
    bool hasSampler;
    Sampler sampler;
    mutable std::mutex lookupMutex;
    std::vector<SamplerCall> recorded;
};

// The host's "BitmapBuffer" class. Counts creations, deletions, second deletions and calls on
// deleted instances; every instance it made is freed when it is destroyed.
class BitmapBufferDesc final : public KivoUtils::KivoPluginDesc {
public:
    explicit BitmapBufferDesc(EventLog* log);
    ~BitmapBufferDesc() override;

    KivoUtils::PluginId getClassId() override { return 0x424D4246ull; }
    PluginBase* newPlugin(void* hostData) override;
    void deletePlugin(PluginBase* instance) override;
    int supportsInterface(KivoUtils::PluginId id) override;
    const char* getName() override { return "BitmapBuffer"; }

    // The instances made so far, in order of creation (deleted ones included, as pointers
    // only: read their state while they live).
    std::vector<BitmapBufferInstance*> created() const;
    int createdCount() const;
    int deletedCount() const { return deletions.load(); }
    // deletePlugin calls for an instance already deleted.
    int doubleDeletions() const { return repeatedDeletions.load(); }
    // Calls on instances after their deletion.
    int usesAfterDeletion() const { return lateUses.load(); }
    // Instances made and not deleted.
    int aliveCount() const;

    // Behaviour switches, set while no query runs.
    bool answerNull = false;           // newPlugin answers null
    bool raiseOnNew = false;           // newPlugin raises a char *, as an allocation failure
    bool raiseOnSetParameter = false;  // instances raise it when "file" is handed over
    bool instancesHaveSampler = true;  // instances answer kBitmapSamplerId
    bool instancesKnowDesc = true;     // instances answer getPluginDesc with this descriptor
    EventLog* log;

    static const char* const kFailureText;

private:
    friend class BitmapBufferInstance;
    KivoUtils::KivoParameterListDesc rows;
    mutable std::mutex mutex;
    std::vector<BitmapBufferInstance*> instances;
    std::set<BitmapBufferInstance*> alive;
    std::atomic<int> deletions{0};
    std::atomic<int> repeatedDeletions{0};
    mutable std::atomic<int> lateUses{0};
};

// The renderer's class registry; knows "BitmapBuffer" when bitmapClass is set.
class TestClassRegistry final : public KivoUtils::ClassRegistry {
public:
    PluginDesc* findPluginDesc(const char* className) override;
    PluginDesc* bitmapClass = nullptr;
};

// A renderer that answers kClassRegistryAccessId (unless told not to) and logs "renderer
// detach" when an interface is taken off it. Counts attaches and the detaches of interfaces
// it does not hold.
class TestRenderer final : public KivoUtils::KivoRenderer {
public:
    TestRenderer(int threadCount, PluginDesc* bitmapClass, EventLog* log,
                 KivoUtils::KivoMessageLog* messages = nullptr);

    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    int attachInterface(PluginInterface* iface, int flag) override;
    int detachInterface(PluginInterface* iface) override;
    // The noise service it publishes, or null.
    PluginInterface* publishedNoise();

    bool answersRegistryAccess = true;
    int attaches = 0;
    int unpublishedDetaches = 0;
    bool accessHasRegistry = true;
    TestClassRegistry registry;

private:
    class Access final : public KivoUtils::ClassRegistryAccess {
    public:
        explicit Access(TestRenderer* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        KivoUtils::ClassRegistry* getClassRegistry() override;

    private:
        TestRenderer* owner;
    };
    KivoUtils::KivoRenderSettings settings;
    Access access;
    EventLog* log;
};

}  // namespace bitmap_test
