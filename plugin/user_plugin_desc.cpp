#include "plugin/user_plugin_desc.h"

#include "bitmap/tex_custom_bitmap.h"
#include "host/identifiers.h"

using KivoUtils::PluginId;

UserPluginDesc::UserPluginDesc(KivoUtils::KivoParameterListDesc* rows) : KivoPluginDesc(rows) {}

PluginId UserPluginDesc::getClassId() { return KivoUtils::kTexCustomBitmapClassId; }

// The library's operator new never answers null, and a constructor that fails has its memory
// freed by the new expression before the failure passes on.
PluginBase* UserPluginDesc::newPlugin(void* hostData) {
    (void)hostData;
    return new TexCustomBitmap(this);
}

void UserPluginDesc::deletePlugin(PluginBase* instance) { delete instance; }

int UserPluginDesc::supportsInterface(PluginId id) {
    return id == KivoUtils::EXT_TEXTURE || id == KivoUtils::EXT_KIVO_PLUGIN ? 1 : 0;
}

const char* UserPluginDesc::getName() { return "TexCustomBitmap"; }
