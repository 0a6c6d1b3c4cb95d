/*
 * Keeps the registered descriptors in one vector, in registration order, and searches it from the
 * front by name or by pointer. Registering is a two-way exchange: add and remove hand this table
 * to the descriptor, which may call back into addPluginClass, addParameterRows and
 * removePluginClass before they go on. The table holds plain pointers and deletes no descriptor.
 */
#include "render/engine/class_registry.h"

#include <algorithm>

namespace refhost {

ClassTable::~ClassTable() = default;

bool ClassTable::add(PluginDesc* desc, std::string* error) {
    if (!desc) return false;
    const char* name = desc->getName();
    if (!name) name = "";
    // Checked before registerPlugin runs, since its callbacks may already change the table.
    if (findPluginDesc(name)) {
        if (error) *error = std::string("plug-in class \"") + name + "\" is registered already";
        return false;
    }
    desc->registerPlugin(this);
    // An entry made here has null rows, unlike one whose descriptor called addParameterRows.
    if (!find(desc)) addPluginClass(desc);
    return true;
}

void ClassTable::remove(PluginDesc* desc) {
    if (!desc || !find(desc)) return;
    desc->unregisterPlugin(this);
    // Erases nothing if unregisterPlugin has already dropped the entry through its callback.
    removePluginClass(desc);
}

PluginDesc* ClassTable::findPluginDesc(const char* className) {
    if (!className) return nullptr;
    for (const Entry& e : entries) {
        if (e.name == className) return e.desc;
    }
    return nullptr;
}

const KivoUtils::KivoParameterListDesc* ClassTable::parameterRows(
    const std::string& className) const {
    for (const Entry& e : entries) {
        if (e.name == className) return e.rows;
    }
    return nullptr;
}

std::vector<std::string> ClassTable::classNames() const {
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    return names;
}

void ClassTable::addPluginClass(PluginDesc* desc) {
    if (!desc || find(desc)) return;
    const char* name = desc->getName();
    // The name is copied now, so later lookups don't ask the descriptor again.
    entries.push_back(Entry{name ? name : "", desc, nullptr});
}

void ClassTable::removePluginClass(PluginDesc* desc) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [desc](const Entry& e) { return e.desc == desc; }),
                  entries.end());
}

int ClassTable::addParameterRows(KivoUtils::KivoPluginDesc* desc,
                                 const KivoUtils::KivoParameterListDesc* rows) {
    Entry* entry = find(desc);
    // Rows are taken only once addPluginClass has entered desc; before that they are dropped and
    // the answer is 0.
    if (!entry) return 0;
    entry->rows = rows;
    return 1;
}

ClassTable::Entry* ClassTable::find(const PluginDesc* desc) {
    for (Entry& e : entries) {
        if (e.desc == desc) return &e;
    }
    return nullptr;
}

}  // namespace refhost
