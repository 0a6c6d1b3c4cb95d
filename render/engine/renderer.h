// The reference host's renderer: the KivoRenderer that plug-ins receive at every render and
// frame notification and find on every shading point.
#pragma once

#include "host/renderer.h"

namespace refhost {

class Renderer : public KivoUtils::KivoRenderer {
public:
    // log and classes may be null; both must outlive the renderer.
    Renderer(int threadCount, KivoUtils::KivoMessageLog* log, KivoUtils::ClassRegistry* classes);

    // kClassRegistryAccessId gives the class registry access; other identifiers go to the
    // interface registry, where plug-ins publish what they share.
    PluginInterface* findInterface(KivoUtils::PluginId id) override;

    // Only between renders: plug-ins size their per-thread state at render begin.
    void setThreadCount(int count) { settingsStore.threadCount = count; }

private:
    class RegistryAccess : public KivoUtils::ClassRegistryAccess {
    public:
        RegistryAccess(PluginBase* owner, KivoUtils::ClassRegistry* registry)
            : owner(owner), registry(registry) {}
        PluginBase* ownerPlugin() override { return owner; }
        KivoUtils::ClassRegistry* getClassRegistry() override { return registry; }

    private:
        PluginBase* owner;
        KivoUtils::ClassRegistry* registry;
    };

    // The base keeps a pointer to these settings; it reads them only after construction.
    KivoUtils::KivoRenderSettings settingsStore;
    RegistryAccess registryAccess;
};

}  // namespace refhost
