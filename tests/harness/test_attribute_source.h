// The attribute source of a shaded object, as the host doubles hand it to a texture: it answers
// the string attribute "bmpname" and nothing else.
#pragma once

#include <atomic>

#include "host/plugin_base.h"
#include "host/shading_context.h"

namespace harness {

// "bmpname" is bmpname (none when null); the text is the caller's and must outlive the source.
// Counts how often a string attribute is asked for. Its switches are set while no query runs.
class TestAttributeSource final : public PluginBase {
public:
    explicit TestAttributeSource(const char* bmpname, bool answersLookup = true)
        : bmpname(bmpname), answersLookup(answersLookup), lookup(this) {}
    // kAttributeLookupId gives the lookup while answersLookup is set.
    PluginInterface* findInterface(KivoUtils::PluginId id) override;

    const char* bmpname;
    bool answersLookup;
    std::atomic<int> stringAsks{0};

private:
    class Lookup final : public KivoUtils::AttributeLookup {
    public:
        explicit Lookup(TestAttributeSource* owner) : owner(owner) {}
        PluginBase* ownerPlugin() override { return owner; }
        int getIntAttribute(const char*, int*) override { return 0; }
        int getFloatAttribute(const char*, float*) override { return 0; }
        int getColorAttribute(const char*, KivoUtils::AColor*) override { return 0; }
        int getVectorAttribute(const char*, KivoUtils::Vector*) override { return 0; }
        int hasAttribute(const char* name) override;
        const char* getStringAttribute(const char* name) override;

    private:
        TestAttributeSource* owner;
    };
    Lookup lookup;
};

}  // namespace harness
