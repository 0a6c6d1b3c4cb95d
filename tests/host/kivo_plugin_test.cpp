/*
 * Checks how plug-in and texture objects answer interface queries, pass parameter values on to
 * their list, and report identifiers and names. The small classes at the top fill in the required
 * overrides with fixed answers, so what the tests observe comes from the base classes. Objects are
 * built directly on the stack with a descriptor pointer, which may be null, and the descriptor's
 * newPlugin is not used.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/identifiers.h"
#include "host/kivo_texture.h"
#include "host/parameter_list.h"
#include "host/parameter_values.h"
#include "host/plugin_desc.h"
#include "host/texture_interfaces.h"

namespace {

using KivoUtils::AColor;
using KivoUtils::KivoParameterListDesc;
using KivoUtils::KivoPluginDesc;
using KivoUtils::KivoPluginInterface;
using KivoUtils::PluginId;
using KivoUtils::TextureInterface;

class TestDesc : public KivoPluginDesc {
public:
    using KivoPluginDesc::KivoPluginDesc;
    PluginId getClassId() override { return 1; }
    PluginBase* newPlugin(void*) override { return nullptr; }
    void deletePlugin(PluginBase* instance) override { delete instance; }
    int supportsInterface(PluginId) override { return 0; }
    const char* getName() override { return "Test"; }
};

class TestPlugin : public KivoUtils::KivoPlugin {
public:
    using KivoPlugin::KivoPlugin;
    PluginBase* ownerPlugin() override { return this; }
};

class TestTexture : public KivoUtils::KivoTexture {
public:
    using KivoTexture::KivoTexture;
    AColor evalColor(const KivoUtils::ShadingContext&) override { return AColor{}; }
    void evalColorBounds(AColor* lower, AColor* upper) override { *lower = *upper = AColor{}; }
};

// Answers whichever identifier it was built with, so one class can stand for a float texture, a
// texture or an identifier that has no name. It does not override interfaceName.
class TestInterface : public PluginInterface {
public:
    explicit TestInterface(PluginId id) : id(id) {}
    PluginId interfaceId() override { return id; }
    PluginBase* ownerPlugin() override { return nullptr; }
    PluginId id;
};

// A texture is reachable through two interface views of one object. The test compares addresses:
// each identifier must give the matching view, and both views must lead back to the same
// PluginBase.
TEST(KivoTexture, FindsItsOwnViewsFirstThenTheAttachedList) {
    TestTexture texture(nullptr);
    PluginBase* whole = &texture;
    auto* textureView = static_cast<TextureInterface*>(&texture);
    auto* pluginView = static_cast<KivoPluginInterface*>(&texture);

    EXPECT_EQ(texture.findInterface(KivoUtils::EXT_TEXTURE), textureView);
    EXPECT_EQ(texture.findInterface(KivoUtils::EXT_KIVO_PLUGIN), pluginView);
    EXPECT_EQ(textureView->ownerPlugin(), whole);
    EXPECT_EQ(pluginView->ownerPlugin(), whole);
    // EXT_TEXTURE is 2004353026, or 0x77780002, and this identifier has the same low 32 bits with
    // one higher bit set. A lookup that cut identifiers to 32 bits would wrongly find the texture
    // view. The next line does the same for EXT_KIVO_PLUGIN, 0x7776FFFF.
    EXPECT_EQ(texture.findInterface(0x0000000177780002ull), nullptr);
    EXPECT_EQ(texture.findInterface(0x000000017776FFFFull), nullptr);
    EXPECT_EQ(texture.findInterface(KivoUtils::EXT_TEXTURE_FLOAT), nullptr);

    // Other identifiers fall through to the list; the list cannot shadow the own views.
    TestInterface floatView(KivoUtils::EXT_TEXTURE_FLOAT), shadow(KivoUtils::EXT_TEXTURE);
    // The flag is 0 because these interfaces are declared after the texture and so are destroyed
    // before it. With a nonzero flag the texture's destructor would reach for interfaces that are
    // already gone.
    texture.attachInterface(&floatView, 0);
    texture.attachInterface(&shadow, 0);
    EXPECT_EQ(texture.findInterface(KivoUtils::EXT_TEXTURE_FLOAT), &floatView);
    EXPECT_EQ(texture.findInterface(KivoUtils::EXT_TEXTURE), textureView);
}

// A plain plug-in has the plug-in view but no texture view, so EXT_TEXTURE is found only once an
// interface with that identifier is attached.
TEST(KivoPlugin, AnswersItsPluginViewAndDescriptor) {
    TestDesc desc(nullptr);
    TestPlugin plugin(&desc);
    EXPECT_EQ(plugin.findInterface(KivoUtils::EXT_KIVO_PLUGIN),
              static_cast<KivoPluginInterface*>(&plugin));
    EXPECT_EQ(plugin.findInterface(KivoUtils::EXT_TEXTURE), nullptr);
    EXPECT_EQ(plugin.findInterface(0x000000017776FFFFull), nullptr);
    EXPECT_EQ(plugin.getPluginDesc(), &desc);
    EXPECT_EQ(plugin.pluginDesc, &desc);

    TestInterface texture(KivoUtils::EXT_TEXTURE);
    plugin.attachInterface(&texture, 0);
    EXPECT_EQ(plugin.findInterface(KivoUtils::EXT_TEXTURE), &texture);
}

// A string value for the parameter routes below; the list copies its text.
class TextValue : public KivoUtils::KivoPluginParameter {
public:
    const char* getName() override { return "file"; }
    const char* getString(int, double) override { return "c:/temp/a.png"; }
};

// The texture gets its list from the rows its descriptor was built with. Rows, descriptor and
// texture are declared in that order, so each outlives what points to it.
TEST(KivoPlugin, ParameterValuesGoThroughTheListOfItsDescription) {
    KivoParameterListDesc rows;
    TestDesc desc(&rows);
    TestTexture texture(&desc);
    TextValue value;
    ASSERT_NE(texture.paramList, nullptr);
    EXPECT_EQ(texture.paramList->description(), &rows);
    EXPECT_EQ(texture.setParameter(&value), 1);
    KivoUtils::KivoPluginParameter* stored = texture.getParameter("file");
    ASSERT_NE(stored, nullptr);
    // Both routes must give the same object, which shows that getParameter hands out the list's
    // own entry and not a separate one.
    EXPECT_EQ(stored, texture.paramList->getParam("file"));
    EXPECT_STREQ(stored->getString(0, 0.0), "c:/temp/a.png");
    EXPECT_EQ(texture.getParameter("other"), nullptr);
}

TEST(KivoPlugin, WithoutADescriptionThereIsNoList) {
    TestDesc desc(nullptr);
    TextValue value;
    // Two ways to have no description: a descriptor without rows, and no descriptor at all. In
    // both, setting answers 0 and getting answers null instead of going through the null list, and
    // getPluginDesc still returns what was passed in.
    for (KivoPluginDesc* creator :
         {static_cast<KivoPluginDesc*>(&desc), static_cast<KivoPluginDesc*>(nullptr)}) {
        TestTexture texture(creator);
        EXPECT_EQ(texture.paramList, nullptr);
        EXPECT_EQ(texture.setParameter(&value), 0);
        EXPECT_EQ(texture.getParameter("file"), nullptr);
        EXPECT_EQ(texture.getPluginDesc(), creator);
    }
}

class TestRTTex : public KivoUtils::RTTexInterface {
public:
    PluginBase* ownerPlugin() override { return nullptr; }
    void* realtimeData() override { return nullptr; }
    void setRealtimeData(void*) override {}
    int fillDescriptor(const char*, const char*, const char*, void*, void*) override { return 0; }
};

class TestFloatTexture : public KivoUtils::TextureFloatInterface {
public:
    PluginBase* ownerPlugin() override { return nullptr; }
    float evalFloat(const KivoUtils::ShadingContext&) override { return 0.0f; }
    void evalFloatBounds(float* lower, float* upper) override { *lower = *upper = 0.0f; }
};

class TestSettable : public KivoUtils::KivoSettableParamInterface {
public:
    PluginBase* ownerPlugin() override { return nullptr; }
};

class TestCloneable : public KivoUtils::KivoCloneableParamInterface {
public:
    KivoUtils::KivoPluginParameter* clone() override { return nullptr; }
};

// The identifiers are written out as decimal numbers, not as the constants, so a changed constant
// makes the test fail.
TEST(Interfaces, ReportTheirIdentifiersAndNames) {
    TestTexture texture(nullptr);
    TestFloatTexture floatTexture;
    TestRTTex rtTex;
    TestSettable settable;
    TestCloneable cloneable;
    TestInterface unnamed(KivoUtils::kBitmapSamplerId);
    struct Case {
        PluginInterface* iface;
        PluginId id;
        const char* name;
    };
    const Case cases[] = {
        {static_cast<TextureInterface*>(&texture), 2004353026ull, "EXT_TEXTURE"},
        {&floatTexture, 2005072101ull, "EXT_TEXTURE_FLOAT"},
        {static_cast<KivoPluginInterface*>(&texture), 2004287487ull, "EXT_KIVO_PLUGIN"},
        {&rtTex, 2010120102ull, "EXT_RTTEX"},
        {&settable, 3132808915ull, "EXT_SETTABLE_PARAM"},
        {&cloneable, 2011041500ull, "EXT_CLONEABLE_PARAM"},
        {&unnamed, 2004353027ull, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.iface->interfaceId(), c.id) << c.id;
        // A null name marks a case where the interface must have none, which is tested as a null
        // pointer and not as text.
        if (c.name) {
            EXPECT_STREQ(c.iface->interfaceName(), c.name);
        } else {
            EXPECT_EQ(c.iface->interfaceName(), nullptr) << c.id;
        }
    }
    // TestCloneable does not override ownerPlugin, so this null is the answer of its base class.
    EXPECT_EQ(cloneable.ownerPlugin(), nullptr);
}

}  // namespace
