/*
 * Hands out a lookup that reads bmpname through its owner, so a changed text shows at the next
 * call.
 */
#include "tests/harness/test_attribute_source.h"

#include <cstring>

#include "host/identifiers.h"

namespace harness {

PluginInterface* TestAttributeSource::findInterface(KivoUtils::PluginId id) {
    if (id == KivoUtils::kAttributeLookupId && answersLookup) return &lookup;
    return PluginBase::findInterface(id);
}

int TestAttributeSource::Lookup::hasAttribute(const char* name) {
    return owner->bmpname && std::strcmp(name, "bmpname") == 0 ? 1 : 0;
}

const char* TestAttributeSource::Lookup::getStringAttribute(const char* name) {
    // Counted before the comparison, so asking for other names counts too; hasAttribute does not
    // count.
    ++owner->stringAsks;
    return std::strcmp(name, "bmpname") == 0 ? owner->bmpname : nullptr;
}

}  // namespace harness
