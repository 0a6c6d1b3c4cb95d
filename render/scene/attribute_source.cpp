/*
 * Answers lookups by name from one map per value type, which the setters fill beforehand. A lookup
 * with an output returns 1 on a hit; on a null or unknown name it returns 0 and leaves the output
 * as it was.
 */
#include "render/scene/attribute_source.h"

#include <string_view>

namespace refhost {

PluginInterface* AttributeSource::findInterface(KivoUtils::PluginId id) {
    if (id == KivoUtils::kAttributeLookupId) return static_cast<KivoUtils::AttributeLookup*>(this);
    return PluginBase::findInterface(id);
}

int AttributeSource::getIntAttribute(const char* name, int* value) {
    if (!name) return 0;
    auto it = ints.find(std::string_view(name));
    if (it == ints.end()) return 0;
    *value = it->second;
    return 1;
}

int AttributeSource::getFloatAttribute(const char* name, float* value) {
    if (!name) return 0;
    if (auto it = floats.find(std::string_view(name)); it != floats.end()) {
        *value = it->second;
        return 1;
    }
    // An integer answers only where no float has the name: an int 3 then comes out as 3.0.
    int integer = 0;
    if (!getIntAttribute(name, &integer)) return 0;
    *value = static_cast<float>(integer);
    return 1;
}

int AttributeSource::getColorAttribute(const char* name, KivoUtils::AColor* value) {
    if (!name) return 0;
    auto it = colors.find(std::string_view(name));
    if (it == colors.end()) return 0;
    *value = it->second;
    return 1;
}

int AttributeSource::getVectorAttribute(const char* name, KivoUtils::Vector* value) {
    KivoUtils::AColor c;
    if (!getColorAttribute(name, &c)) return 0;
    *value = KivoUtils::Vector{c.r, c.g, c.b};
    return 1;
}

// Looks in all the maps, so a name that holds just a text counts too, although the number lookups
// miss it.
int AttributeSource::hasAttribute(const char* name) {
    if (!name) return 0;
    const std::string_view key(name);
    return strings.count(key) || ints.count(key) || floats.count(key) || colors.count(key);
}

const char* AttributeSource::getStringAttribute(const char* name) {
    if (!name) return nullptr;
    auto it = strings.find(std::string_view(name));
    return it == strings.end() ? nullptr : it->second.c_str();
}

}  // namespace refhost
