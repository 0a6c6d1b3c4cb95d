// Plug-ins driven by the host through render and frame notifications and configured through
// a parameter list.
#pragma once

#include "host/identifiers.h"
#include "host/kivo_api.h"
#include "host/plugin_base.h"

namespace KivoUtils {

class KivoPluginDesc;
class KivoParameterList;
class KivoPluginParameter;
class KivoRenderer;

// The render-time face of a plug-in. The host runs renderBegin once before a render,
// frameBegin and frameEnd around each frame and renderEnd after it, all on one thread while
// no query runs. Overrides first do what the overridden operation does.
class KivoPluginInterface : public PluginInterface {
public:
    // Creates the instance's parameter list from desc's description (none without one).
    explicit KivoPluginInterface(KivoPluginDesc* desc);
    // Gives the parameter list back to the description that made it.
    ~KivoPluginInterface() override;
    KivoPluginInterface(const KivoPluginInterface&) = delete;
    KivoPluginInterface& operator=(const KivoPluginInterface&) = delete;

    PluginId interfaceId() override { return EXT_KIVO_PLUGIN; }
    const char* interfaceName() override { return "EXT_KIVO_PLUGIN"; }

    virtual void renderBegin(KivoRenderer* renderer) { (void)renderer; }
    virtual void renderEnd(KivoRenderer* renderer) { (void)renderer; }
    // The host library's default frame begin.
    KIVO_API virtual void frameBegin(KivoRenderer* renderer);
    virtual void frameEnd(KivoRenderer* renderer) { (void)renderer; }
    // Stores value in the parameter list under its own name; 0 without a list.
    virtual int setParameter(KivoPluginParameter* value);
    // The value stored under name, or null (also without a list).
    virtual KivoPluginParameter* getParameter(const char* name);

    KivoPluginDesc* pluginDesc;
    KivoParameterList* paramList;
};

// A plug-in instance with its KivoPluginInterface sub-object.
class KivoPlugin : public Plugin, public KivoPluginInterface {
public:
    explicit KivoPlugin(KivoPluginDesc* desc) : KivoPluginInterface(desc) {}
    // EXT_KIVO_PLUGIN gives the plug-in interface; other ids go to the attached list.
    PluginInterface* findInterface(PluginId id) override;
    PluginDesc* getPluginDesc() override;
};

}  // namespace KivoUtils
