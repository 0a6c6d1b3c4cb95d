#include "plugin/lib_desc.h"

#include "plugin/tex_custom_bitmap_param_desc.h"
#include "plugin/user_plugin_desc.h"

namespace {

// The library's three static objects, defined here together because one translation unit
// fixes their order: built top to bottom at load, destroyed bottom to top at unload. The
// plug-in descriptor points to the parameter description and the library descriptor hands
// out the plug-in descriptor, so each is built after, and destroyed before, what it uses.
TexCustomBitmapParamDesc paramListDesc;
UserPluginDesc pluginDesc(&paramListDesc);
LibDesc libDesc;

}  // namespace

const char* LibDesc::getName() { return "TexCustomBitmap"; }

const char* LibDesc::getDescription() { return "Custom bitmap Texture plugin for Kivo"; }

int LibDesc::enumPluginDescs(PluginDescReceiver* receiver) {
    if (receiver) receiver->addPluginDesc(&pluginDesc);
    return 1;
}

extern "C" PluginLibDesc* getLibDesc() { return &libDesc; }
