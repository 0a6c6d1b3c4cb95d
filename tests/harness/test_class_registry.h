// A renderer's class registry as the host doubles keep it: it knows one "BitmapBuffer" class,
// the one it is given.
#pragma once

#include "host/plugin_desc.h"
#include "host/renderer.h"

namespace harness {

// Knows "BitmapBuffer" as bitmapClass, and no class while that is null.
class TestClassRegistry final : public KivoUtils::ClassRegistry {
public:
    explicit TestClassRegistry(PluginDesc* bitmapClass = nullptr) : bitmapClass(bitmapClass) {}
    // bitmapClass for "BitmapBuffer"; null for any other name, and for a null name.
    PluginDesc* findPluginDesc(const char* className) override;

    PluginDesc* bitmapClass;
};

}  // namespace harness
