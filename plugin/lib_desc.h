// The library descriptor and the library's one exported entry, getLibDesc.
#pragma once

#include "host/plugin_desc.h"

// getLibDesc is the library's only export: on Win32 exports.def names it; on Linux the
// version script exports.map does, and it must keep default visibility for that while the
// rest of the library is hidden.
#if defined(_WIN32)
#define TCB_LIBRARY_ENTRY
#else
#define TCB_LIBRARY_ENTRY __attribute__((visibility("default")))
#endif

class LibDesc : public PluginLibDesc {
public:
    // "TexCustomBitmap".
    const char* getName() override;
    // "Custom bitmap Texture plugin for Kivo".
    const char* getDescription() override;
    // Hands the one plug-in descriptor to receiver when it is not null; answers 1 always.
    int enumPluginDescs(PluginDescReceiver* receiver) override;
};

// The static library descriptor; the same object on every call.
extern "C" TCB_LIBRARY_ENTRY PluginLibDesc* getLibDesc();
