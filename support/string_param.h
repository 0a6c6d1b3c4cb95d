// A named text parameter value that a host parameter list accepts through setParameter: the
// host reads it through the parameter view, sets it through EXT_SETTABLE_PARAM and copies
// it through EXT_CLONEABLE_PARAM.
#pragma once

#include "host/parameter_values.h"

namespace KivoUtils {

// Adds a name to the parameter value base: borrowed from the creator, or a private copy.
class DefParamBase : public KivoPluginParameter {
public:
    // copyName false: name is borrowed and never freed; true: a private copy is kept.
    DefParamBase(const char* name, bool copyName);
    // Copies the source's ownership: a borrowed name is shared, an owned one copied again.
    DefParamBase(const DefParamBase& source);
    ~DefParamBase() override;
    DefParamBase& operator=(const DefParamBase&) = delete;

    const char* getName() override { return paramName; }

protected:
    bool ownsName;
    const char* paramName;
};

// The library's one concrete parameter value: a name and an owned copy of a text.
class DefStringParam : public DefParamBase,
                       public KivoSettableParamInterface,
                       public KivoCloneableParamInterface {
public:
    // name and text may be null; copyName is read as a boolean.
    DefStringParam(const char* name, const char* text, int copyName);
    ~DefStringParam() override;
    DefStringParam& operator=(const DefStringParam&) = delete;

    // EXT_SETTABLE_PARAM, then EXT_CLONEABLE_PARAM, then the attached list.
    PluginInterface* findInterface(PluginId id) override;
    // Both views are owned by the whole parameter.
    PluginBase* ownerPlugin() override { return this; }

    const char* getString(int index, double time) override;
    int getType(int index, double time) override;
    void setString(const char* text, int index, double time) override;
    // A new, independent parameter with the same name rule and a copy of the text.
    KivoPluginParameter* clone() override;

private:
    DefStringParam(const DefStringParam& source);
    char* stringValue;
};

}  // namespace KivoUtils
