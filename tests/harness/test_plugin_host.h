// Host-side test doubles for driving descriptors as a host does: a plug-in host that records
// registrations, a receiver for enumPluginDescs, and an instance held for one scope.
#pragma once

#include <string>
#include <vector>

#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"

namespace harness {

// Records every call a descriptor makes on its host, in order, and keeps a copy of the rows
// registered for each descriptor.
class TestPluginHost final : public KivoUtils::KivoPluginHost {
public:
    enum class CallKind { AddPluginClass, RemovePluginClass, AddParameterRows };
    struct Call {
        CallKind kind;
        PluginDesc* desc;
    };

    void addPluginClass(PluginDesc* desc) override;
    void removePluginClass(PluginDesc* desc) override;
    // Copies the rows as they stand now; answers addRowsResult.
    int addParameterRows(KivoUtils::KivoPluginDesc* desc,
                         const KivoUtils::KivoParameterListDesc* rows) override;

    // The rows last registered for desc, or null when none were.
    const std::vector<KivoUtils::KivoParamRow>* rowsFor(const PluginDesc* desc) const;
    // Their names in order; empty when none were registered.
    std::vector<std::string> rowNamesFor(const PluginDesc* desc) const;
    // True while desc is added and not removed again.
    bool hasClass(const PluginDesc* desc) const;

    std::vector<Call> calls;
    int addRowsResult = 1;

private:
    struct Registration {
        const PluginDesc* desc;
        std::vector<KivoUtils::KivoParamRow> rows;
    };
    std::vector<Registration> registrations;
    std::vector<const PluginDesc*> classes;
};

// Collects the descriptors that a library descriptor hands over.
class DescCollector final : public PluginDescReceiver {
public:
    void addPluginDesc(PluginDesc* desc) override { descs.push_back(desc); }
    std::vector<PluginDesc*> descs;
};

// An instance made by desc's newPlugin and given back to its deletePlugin at scope end.
class ScopedInstance {
public:
    explicit ScopedInstance(PluginDesc* desc, void* hostData = nullptr);
    ~ScopedInstance();
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

    PluginBase* get() const { return instance; }
    // The interface of that identifier, cast to the type the caller knows it has, or null.
    template <class Interface>
    Interface* find(KivoUtils::PluginId id) const {
        return instance ? static_cast<Interface*>(instance->findInterface(id)) : nullptr;
    }
    // The EXT_KIVO_PLUGIN interface, or null.
    KivoUtils::KivoPluginInterface* plugin() const;
    // Its parameter list, or null.
    KivoUtils::KivoParameterList* params() const;

private:
    PluginDesc* desc;
    PluginBase* instance;
};

}  // namespace harness
