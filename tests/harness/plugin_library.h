// Loads the built plug-in by path, as a host does, and finds its getLibDesc.
#pragma once

#include <string>

class PluginDesc;
class PluginLibDesc;

namespace harness {

class PluginLibrary {
public:
    // Loads KIVO_PLUGIN_PATH; ok() tells whether it worked, error() why not.
    PluginLibrary();
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool ok() const { return handle != nullptr && getLibDesc != nullptr; }
    const std::string& error() const { return message; }
    // The library's exported entry; null when it was not found.
    PluginLibDesc* (*getLibDesc)() = nullptr;
    // The plug-in descriptor of that class name that the library hands over, or null (also
    // when the library did not load).
    PluginDesc* findPluginDesc(const std::string& name) const;

private:
    void* handle = nullptr;
    std::string message;
};

}  // namespace harness
