/*
 * Opens a shared library, asks its getLibDesc for the library descriptor and registers the plug-in
 * descriptors it enumerates in a class table. The constructor first collects them through Receiver
 * and registers them afterwards. release undoes registration and loading, for the destructor and
 * for a registration that fails half way.
 */
#include "render/engine/plugin_library.h"

#include <dlfcn.h>

#include "host/plugin_desc.h"
#include "render/engine/class_registry.h"
#include "render/engine/host_error.h"

namespace refhost {

namespace {

class Receiver final : public PluginDescReceiver {
public:
    void addPluginDesc(PluginDesc* desc) override {
        if (desc) descs.push_back(desc);
    }
    std::vector<PluginDesc*> descs;
};

std::string text(const char* s) { return s ? s : ""; }

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path, ClassTable& classes)
    : libraryPath(path), table(classes) {
    // RTLD_LOCAL: the plug-in keeps its own object model and allocator to itself.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw HostError("cannot load plug-in library " + path + ": " + text(why));
    }
    using Entry = PluginLibDesc* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "getLibDesc"));
    PluginLibDesc* lib = entry ? entry() : nullptr;
    if (!lib) {
        dlclose(handle);
        handle = nullptr;
        throw HostError("plug-in library " + path + " has no getLibDesc or it answers null");
    }
    libraryName = text(lib->getName());
    libraryDescription = text(lib->getDescription());
    Receiver receiver;
    lib->enumPluginDescs(&receiver);
    for (PluginDesc* desc : receiver.descs) {
        std::string error;
        if (!table.add(desc, &error)) {
            // A constructor that throws gets no destructor call, so the descriptors added so far
            // are taken out here; the refused one is not yet in descs.
            release();
            std::string what = "plug-in library ";
            what.append(path).append(": ").append(error);
            throw HostError(what);
        }
        descs.push_back(desc);
    }
}

PluginLibrary::~PluginLibrary() { release(); }

void PluginLibrary::release() {
    // The table lets go of the descriptors before dlclose, which may unmap them. Emptying descs
    // and handle makes a second call do nothing.
    for (auto it = descs.rbegin(); it != descs.rend(); ++it) table.remove(*it);
    descs.clear();
    if (handle) dlclose(handle);
    handle = nullptr;
}

}  // namespace refhost
