// The attributes of one scene object, as shading points offer them: the object's attribute
// source answers kAttributeLookupId with an AttributeLookup over them ("bmpname" among them).
#pragma once

#include <map>
#include <string>

#include "host/plugin_base.h"
#include "host/shading_context.h"

namespace refhost {

class AttributeSource : public PluginBase, public KivoUtils::AttributeLookup {
public:
    void setString(const std::string& name, const std::string& value) { strings[name] = value; }
    void setInt(const std::string& name, int value) { ints[name] = value; }
    void setFloat(const std::string& name, float value) { floats[name] = value; }
    void setColor(const std::string& name, const KivoUtils::AColor& value) { colors[name] = value; }

    PluginInterface* findInterface(KivoUtils::PluginId id) override;
    PluginBase* ownerPlugin() override { return this; }

    // Integers also answer as floats; colours answer as vectors with their r, g, b. Texts
    // stay valid as long as the source. Read-only during a render.
    int getIntAttribute(const char* name, int* value) override;
    int getFloatAttribute(const char* name, float* value) override;
    int getColorAttribute(const char* name, KivoUtils::AColor* value) override;
    int getVectorAttribute(const char* name, KivoUtils::Vector* value) override;
    int hasAttribute(const char* name) override;
    const char* getStringAttribute(const char* name) override;

private:
    std::map<std::string, std::string, std::less<>> strings;
    std::map<std::string, int, std::less<>> ints;
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, KivoUtils::AColor, std::less<>> colors;
};

}  // namespace refhost
