/*
 * Wraps KivoRenderer's interface calls: attach and detach update the counters around the base
 * call, whose answer is returned unchanged. Lookups go to the base too, except the registry
 * access, which is answered here while its switch is on.
 */
#include "tests/harness/test_renderer.h"

namespace harness {

using KivoUtils::PluginId;

TestRenderer::TestRenderer(int threadCount, PluginDesc* bitmapClass, EventSink* log,
                           KivoUtils::KivoMessageLog* messages)
    : KivoRenderer(&settings, messages), registry(bitmapClass), access(this), log(log) {
    // settings is constructed after the base that is given its address, so the count is filled in
    // here.
    settings.threadCount = threadCount;
}

PluginInterface* TestRenderer::findInterface(PluginId id) {
    if (id == KivoUtils::kClassRegistryAccessId && answersRegistryAccess) return &access;
    return KivoRenderer::findInterface(id);
}

int TestRenderer::attachInterface(PluginInterface* iface, int flag) {
    ++attaches;
    if (iface && iface->interfaceId() == KivoUtils::EXT_COMMON_TEXTURE_NOISE) ++noisePublished;
    return KivoRenderer::attachInterface(iface, flag);
}

int TestRenderer::detachInterface(PluginInterface* iface) {
    if (log) log->add("renderer detach");
    if (iface && iface->interfaceId() == KivoUtils::EXT_COMMON_TEXTURE_NOISE) ++noiseWithdrawn;
    const int detached = KivoRenderer::detachInterface(iface);
    if (detached == 0) ++unpublishedDetaches;
    return detached;
}

PluginInterface* TestRenderer::publishedNoise() {
    // Asks the base directly, past this class's override.
    return KivoRenderer::findInterface(KivoUtils::EXT_COMMON_TEXTURE_NOISE);
}

KivoUtils::ClassRegistry* TestRenderer::Access::getClassRegistry() {
    return owner->accessHasRegistry ? &owner->registry : nullptr;
}

}  // namespace harness
