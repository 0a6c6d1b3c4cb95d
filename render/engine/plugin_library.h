// A plug-in library loaded by path, as a production host loads one: its getLibDesc is called,
// and every plug-in descriptor it hands over is registered in the class table.
#pragma once

#include <string>
#include <vector>

class PluginDesc;

namespace refhost {

class ClassTable;

class PluginLibrary {
public:
    // Loads the library at path and registers its classes in classes, which must outlive it.
    // Throws HostError when the library cannot be loaded, has no getLibDesc, or brings a class
    // whose name is taken.
    PluginLibrary(const std::string& path, ClassTable& classes);
    // Unregisters the classes, then unloads the library. Every instance of its classes must
    // be deleted by then.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return libraryPath; }
    // The library descriptor's name and description.
    const std::string& name() const { return libraryName; }
    const std::string& description() const { return libraryDescription; }
    const std::vector<PluginDesc*>& classes() const { return descs; }

private:
    void release();

    std::string libraryPath;
    std::string libraryName;
    std::string libraryDescription;
    ClassTable& table;
    void* handle = nullptr;
    std::vector<PluginDesc*> descs;
};

}  // namespace refhost
