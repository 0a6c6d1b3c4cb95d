/*
 * Records what descriptors do to their host, so that tests can compare it afterwards. Calls go to
 * one log in order, while the present classes and the copied rows are kept apart for the queries.
 * ScopedInstance ties a created instance to a scope and reaches its parameter list through
 * findInterface.
 */
#include "tests/harness/test_plugin_host.h"

#include <algorithm>

namespace harness {

using KivoUtils::KivoParamRow;

void TestPluginHost::addPluginClass(PluginDesc* desc) {
    calls.push_back({CallKind::AddPluginClass, desc});
    classes.push_back(desc);
}

void TestPluginHost::removePluginClass(PluginDesc* desc) {
    calls.push_back({CallKind::RemovePluginClass, desc});
    auto found = std::find(classes.begin(), classes.end(), desc);
    // Erases one entry only: a class added twice is still present after one removal.
    if (found != classes.end()) classes.erase(found);
}

int TestPluginHost::addParameterRows(KivoUtils::KivoPluginDesc* desc,
                                     const KivoUtils::KivoParameterListDesc* rows) {
    calls.push_back({CallKind::AddParameterRows, desc});
    Registration registration{desc, {}};
    // Null rows still leave an empty registration, so rowsFor then answers an empty vector, not
    // null.
    if (rows) {
        for (int i = 0; i < rows->rowCount(); ++i) registration.rows.push_back(*rows->row(i));
    }
    registrations.push_back(std::move(registration));
    return addRowsResult;
}

const std::vector<KivoParamRow>* TestPluginHost::rowsFor(const PluginDesc* desc) const {
    // Searches newest first, so a repeated registration hides the earlier one. The returned
    // pointer may dangle after the next addParameterRows, which can move the elements.
    for (auto it = registrations.rbegin(); it != registrations.rend(); ++it) {
        if (it->desc == desc) return &it->rows;
    }
    return nullptr;
}

std::vector<std::string> TestPluginHost::rowNamesFor(const PluginDesc* desc) const {
    std::vector<std::string> names;
    if (const auto* rows = rowsFor(desc)) {
        for (const KivoParamRow& row : *rows) names.push_back(row.name);
    }
    return names;
}

bool TestPluginHost::hasClass(const PluginDesc* desc) const {
    return std::find(classes.begin(), classes.end(), desc) != classes.end();
}

ScopedInstance::ScopedInstance(PluginDesc* desc, void* hostData)
    : desc(desc), instance(desc ? desc->newPlugin(hostData) : nullptr) {}

ScopedInstance::~ScopedInstance() {
    if (desc && instance) desc->deletePlugin(instance);
}

KivoUtils::KivoPluginInterface* ScopedInstance::plugin() const {
    return find<KivoUtils::KivoPluginInterface>(KivoUtils::EXT_KIVO_PLUGIN);
}

KivoUtils::KivoParameterList* ScopedInstance::params() const {
    KivoUtils::KivoPluginInterface* iface = plugin();
    return iface ? iface->paramList : nullptr;
}

}  // namespace harness
