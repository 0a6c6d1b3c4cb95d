// The renderer of the host doubles: render settings, an optional message log, access to a class
// registry, and counts of what the plug-in publishes on it and takes off it again.
#pragma once

#include <atomic>

#include "host/identifiers.h"
#include "host/renderer.h"
#include "tests/harness/event_sink.h"
#include "tests/harness/test_class_registry.h"

namespace harness {

// Answers kClassRegistryAccessId (unless told not to) with access to registry, which knows
// "BitmapBuffer" as bitmapClass. Reports "renderer detach" to log, when given, whenever an
// interface is taken off it. Its counts may be read from any thread; its switches are set while
// no texture renders on it.
class TestRenderer : public KivoUtils::KivoRenderer {
public:
    explicit TestRenderer(int threadCount, PluginDesc* bitmapClass = nullptr,
                          EventSink* log = nullptr, KivoUtils::KivoMessageLog* messages = nullptr);

    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    int attachInterface(PluginInterface* iface, int flag) override;
    int detachInterface(PluginInterface* iface) override;
    // The noise service published on it now, or null.
    PluginInterface* publishedNoise();
    bool hasNoiseService() { return publishedNoise() != nullptr; }

    KivoUtils::KivoRenderSettings settings;
    bool answersRegistryAccess = true;
    // Whether the access answers the registry (or null).
    bool accessHasRegistry = true;
    TestClassRegistry registry;
    // Interfaces attached, and detaches of interfaces it did not hold.
    std::atomic<int> attaches{0};
    std::atomic<int> unpublishedDetaches{0};
    // Attaches and detaches of the noise service.
    std::atomic<int> noisePublished{0};
    std::atomic<int> noiseWithdrawn{0};

private:
    class Access final : public KivoUtils::ClassRegistryAccess {
    public:
        explicit Access(TestRenderer* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        KivoUtils::ClassRegistry* getClassRegistry() override;

    private:
        TestRenderer* owner;
    };
    Access access;
    EventSink* log;
};

}  // namespace harness
