/*
 * Builds the host's renderer around settings it owns and answers the class registry identifier
 * itself, leaving other identifiers to the base lookup.
 */
#include "render/engine/renderer.h"

namespace refhost {

Renderer::Renderer(int threadCount, KivoUtils::KivoMessageLog* log,
                   KivoUtils::ClassRegistry* classes)
    : KivoRenderer(&settingsStore, log), registryAccess(this, classes) {
    settingsStore.threadCount = threadCount;
}

PluginInterface* Renderer::findInterface(KivoUtils::PluginId id) {
    if (id == KivoUtils::kClassRegistryAccessId) return &registryAccess;
    return PluginBase::findInterface(id);
}

}  // namespace refhost
