/*
 * Ties each plug-in instance to its description, which builds the parameter list and takes it back
 * at destruction, so it must outlive the instance. Interface queries pass from the texture to the
 * plug-in to the base until an id matches. Registration is separate and needs no instance.
 */
#include "host/kivo_plugin.h"

#include "host/kivo_texture.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"

namespace KivoUtils {

KivoPluginInterface::KivoPluginInterface(KivoPluginDesc* desc)
    : pluginDesc(desc),
      paramList(desc && desc->paramListDesc ? desc->paramListDesc->newParameterList() : nullptr) {}

KivoPluginInterface::~KivoPluginInterface() {
    if (pluginDesc && paramList && pluginDesc->paramListDesc) {
        pluginDesc->paramListDesc->deleteParameterList(paramList);
    }
    paramList = nullptr;
}

int KivoPluginInterface::setParameter(KivoPluginParameter* value) {
    return paramList ? paramList->setParameter(value) : 0;
}

KivoPluginParameter* KivoPluginInterface::getParameter(const char* name) {
    return paramList ? paramList->getParam(name) : nullptr;
}

PluginInterface* KivoPlugin::findInterface(PluginId id) {
    // The cast selects the KivoPluginInterface sub-object, whose address can differ from this.
    if (id == EXT_KIVO_PLUGIN) return static_cast<KivoPluginInterface*>(this);
    return PluginBase::findInterface(id);
}

PluginDesc* KivoPlugin::getPluginDesc() { return pluginDesc; }

PluginInterface* KivoTexture::findInterface(PluginId id) {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return KivoPlugin::findInterface(id);
}

void KivoPluginDesc::registerPlugin(PluginBase* host) {
    auto* pluginHost = static_cast<KivoPluginHost*>(host);
    // The static_cast keeps null as null but checks no type, so host must really be a
    // KivoPluginHost.
    if (!pluginHost) return;
    pluginHost->addPluginClass(this);
    if (paramListDesc) paramListDesc->registerParameters(pluginHost, this);
}

void KivoPluginDesc::unregisterPlugin(PluginBase* host) {
    if (auto* pluginHost = static_cast<KivoPluginHost*>(host)) pluginHost->removePluginClass(this);
}

}  // namespace KivoUtils
