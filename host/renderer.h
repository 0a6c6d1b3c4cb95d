// The host's renderer as a plug-in sees it during a render: its interface registry, its
// thread count, its message log and, through an interface, its class registry.
#pragma once

#include <cstdarg>

#include "host/identifiers.h"
#include "host/plugin_base.h"

class PluginDesc;

namespace KivoUtils {

// The renderer's message log.
class KivoMessageLog {
public:
    virtual ~KivoMessageLog() = default;
    // printf-style; the texts of this library carry no conversions.
    void print(const char* format, ...) {
        va_list args;
        va_start(args, format);
        printArgs(format, args);
        va_end(args);
    }
    virtual void printArgs(const char* format, va_list args) = 0;
};

// The values a render fixes for all of its threads.
struct KivoRenderSettings {
    // Number of render threads; every shading context's threadIndex lies below it.
    int threadCount = 1;
};

// The renderer. Its findInterface, attachInterface and detachInterface are its interface
// registry, through which plug-ins share services; the class registry is found there under
// kClassRegistryAccessId.
class KivoRenderer : public PluginBase {
public:
    explicit KivoRenderer(const KivoRenderSettings* settings, KivoMessageLog* log = nullptr)
        : settings(settings), log(log) {}

    int threadCount() const { return settings->threadCount; }
    // Null when the renderer has no log.
    KivoMessageLog* messageLog() const { return log; }

private:
    const KivoRenderSettings* settings;
    KivoMessageLog* log;
};

// The renderer's registry of plug-in classes.
class ClassRegistry {
public:
    virtual ~ClassRegistry() = default;
    // The descriptor of the class of that name, or null.
    virtual PluginDesc* findPluginDesc(const char* className) = 0;
};

// Interface kClassRegistryAccessId of the renderer.
class ClassRegistryAccess : public PluginInterface {
public:
    PluginId interfaceId() override { return kClassRegistryAccessId; }
    // The registry, or null.
    virtual ClassRegistry* getClassRegistry() = 0;
};

}  // namespace KivoUtils
