/*
 * Opens a shared library at run time, looks up its getLibDesc entry, and uses that entry to find
 * plug-in descriptors by name. A failed step leaves its reason in message and makes ok() false.
 * The entry pointer leads into the library, so it must not be called once the PluginLibrary is
 * destroyed.
 */
#include "tests/harness/plugin_library.h"

#include "host/plugin_desc.h"
#include "tests/harness/test_plugin_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace harness {

PluginLibrary::PluginLibrary() : PluginLibrary(KIVO_PLUGIN_PATH) {}

PluginLibrary::PluginLibrary(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    handle = module;
    if (!module) {
        message = "LoadLibrary failed for " + path;
        return;
    }
    getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "getLibDesc")));
#else
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror reports the latest failure, so it is read before another dl call.
        message = dlerror();
        return;
    }
    getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(handle, "getLibDesc"));
#endif
    if (!getLibDesc) message = "getLibDesc not found in " + path;
}

PluginLibrary::~PluginLibrary() {
    if (!handle) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

PluginDesc* PluginLibrary::findPluginDesc(const std::string& name) const {
    PluginLibDesc* lib = ok() ? getLibDesc() : nullptr;
    if (!lib) return nullptr;
    DescCollector collector;
    lib->enumPluginDescs(&collector);
    for (PluginDesc* desc : collector.descs) {
        // Comparing a std::string with a null name would be undefined, hence the check first.
        if (desc && desc->getName() && name == desc->getName()) return desc;
    }
    return nullptr;
}

}  // namespace harness
