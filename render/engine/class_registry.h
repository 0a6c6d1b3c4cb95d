// The host's table of plug-in classes: descriptors register here with their parameter rows
// (as a KivoPluginHost), and plug-ins find classes here by name (as the renderer's
// ClassRegistry).
#pragma once

#include <string>
#include <vector>

#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/renderer.h"

namespace refhost {

class ClassTable : public KivoUtils::KivoPluginHost, public KivoUtils::ClassRegistry {
public:
    ClassTable() = default;
    ~ClassTable() override;

    // Registers desc through its own registerPlugin; a descriptor that does not add itself is
    // added as it is. Answers false, leaving the table unchanged, when a class of the same name
    // is registered already (message in *error).
    bool add(PluginDesc* desc, std::string* error = nullptr);
    // Unregisters desc through its unregisterPlugin, then drops it.
    void remove(PluginDesc* desc);

    // The descriptor of the class of that name, or null. Read-only during a render, so render
    // threads may ask at once.
    PluginDesc* findPluginDesc(const char* className) override;
    // The parameter rows a class registered, or null.
    const KivoUtils::KivoParameterListDesc* parameterRows(const std::string& className) const;
    // Names of the registered classes, in registration order.
    std::vector<std::string> classNames() const;

    // KivoPluginHost: called back by the descriptors while they register.
    void addPluginClass(PluginDesc* desc) override;
    void removePluginClass(PluginDesc* desc) override;
    int addParameterRows(KivoUtils::KivoPluginDesc* desc,
                         const KivoUtils::KivoParameterListDesc* rows) override;

private:
    struct Entry {
        std::string name;
        PluginDesc* desc;
        const KivoUtils::KivoParameterListDesc* rows;
    };
    Entry* find(const PluginDesc* desc);

    std::vector<Entry> entries;
};

}  // namespace refhost
