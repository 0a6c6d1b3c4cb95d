#include "support/string_param.h"

#include <cstring>

namespace KivoUtils {

namespace {

// A private heap copy of text through the library's diagnostic allocation; null stays null.
char* copyOf(const char* text) {
    if (!text) return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

DefParamBase::DefParamBase(const char* name, bool copyName)
    : ownsName(copyName), paramName(copyName ? copyOf(name) : name) {}

DefParamBase::DefParamBase(const DefParamBase& source)
    : KivoPluginParameter(),
      ownsName(source.ownsName),
      paramName(source.ownsName ? copyOf(source.paramName) : source.paramName) {}

DefParamBase::~DefParamBase() {
    if (ownsName) delete[] paramName;
    paramName = nullptr;
}

DefStringParam::DefStringParam(const char* name, const char* text, int copyName)
    : DefParamBase(name, copyName != 0), stringValue(copyOf(text)) {}

DefStringParam::DefStringParam(const DefStringParam& source)
    : DefParamBase(source),
      KivoSettableParamInterface(),
      KivoCloneableParamInterface(),
      stringValue(copyOf(source.stringValue)) {}

DefStringParam::~DefStringParam() {
    delete[] stringValue;
    stringValue = nullptr;
}

PluginInterface* DefStringParam::findInterface(PluginId id) {
    if (id == EXT_SETTABLE_PARAM) return static_cast<KivoSettableParamInterface*>(this);
    if (id == EXT_CLONEABLE_PARAM) return static_cast<KivoCloneableParamInterface*>(this);
    return DefParamBase::findInterface(id);
}

const char* DefStringParam::getString(int, double) { return stringValue; }

int DefStringParam::getType(int, double) { return kStringType; }

void DefStringParam::setString(const char* text, int, double) {
    // Copy first, release after: text may be the parameter's own current text. A copy that
    // cannot be obtained raises before anything changes, so the previous text stays.
    char* copy = copyOf(text);
    delete[] stringValue;
    stringValue = copy;
}

KivoPluginParameter* DefStringParam::clone() { return new DefStringParam(*this); }

}  // namespace KivoUtils
