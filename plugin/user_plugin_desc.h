// The descriptor of the plug-in class TexCustomBitmap: its class identifier, name and
// interfaces, and the creation and deletion of its instances.
#pragma once

#include "host/plugin_desc.h"

class UserPluginDesc : public KivoUtils::KivoPluginDesc {
public:
    // rows: the class's parameter description, kept but not owned (null allowed).
    explicit UserPluginDesc(KivoUtils::KivoParameterListDesc* rows);

    // 2010091501 (0x77CF8FED), high 32 bits 0.
    KivoUtils::PluginId getClassId() override;
    // A new TexCustomBitmap made with this descriptor; hostData is ignored. An allocation
    // failure passes out as the allocator raises it.
    PluginBase* newPlugin(void* hostData) override;
    // Destroys an instance made by newPlugin through its deleting destructor; null is ignored.
    void deletePlugin(PluginBase* instance) override;
    // 1 for EXT_TEXTURE and EXT_KIVO_PLUGIN (all 64 bits compared), else 0.
    int supportsInterface(KivoUtils::PluginId id) override;
    // "TexCustomBitmap".
    const char* getName() override;
};
