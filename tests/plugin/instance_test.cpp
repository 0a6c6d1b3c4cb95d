/*
 * Loads the plug-in library, makes instances of "TexCustomBitmap" and checks what a host sees of
 * them outside a render: interfaces, parameter list, outputs and stored values. The fixture finds
 * the class descriptor, and the tests create their own instances from it. Settings go in through
 * the parameter list or the plug-in interface and are checked through return values, stored
 * entries or evaluated colours. No test here calls renderBegin or frameBegin.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/parameter_values.h"
#include "host/plugin_desc.h"
#include "host/shading_context.h"
#include "host/texture_interfaces.h"
#include "render/scene/constant_textures.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/test_plugin_host.h"

namespace {

using harness::ScopedInstance;
using KivoUtils::AColor;
using KivoUtils::PluginId;
using KivoUtils::TextureFloatInterface;
using KivoUtils::TextureInterface;

class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        desc = library.findPluginDesc("TexCustomBitmap");
        ASSERT_NE(desc, nullptr);
    }

    // Instances are locals of the test bodies, so they are destroyed before this member and the
    // code behind them outlives them.
    harness::PluginLibrary library;
    PluginDesc* desc = nullptr;
};

TEST_F(Instances, AnswerTheirInterfacesByIdentifier) {
    ScopedInstance instance(desc);
    ASSERT_NE(instance.get(), nullptr);

    auto* texture = instance.find<TextureInterface>(KivoUtils::EXT_TEXTURE);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->interfaceId(), KivoUtils::EXT_TEXTURE);
    EXPECT_STREQ(texture->interfaceName(), "EXT_TEXTURE");
    EXPECT_EQ(texture->ownerPlugin(), instance.get());

    KivoUtils::KivoPluginInterface* plugin = instance.plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->interfaceId(), KivoUtils::EXT_KIVO_PLUGIN);
    EXPECT_STREQ(plugin->interfaceName(), "EXT_KIVO_PLUGIN");
    EXPECT_EQ(plugin->ownerPlugin(), instance.get());
    EXPECT_EQ(plugin->pluginDesc, desc);
    EXPECT_EQ(static_cast<Plugin*>(instance.get())->getPluginDesc(), desc);

    // The last three are named identifiers that this class does not answer. EXT_TEXTURE_FLOAT is
    // among them although the instance has float outputs: those are reached by name through the
    // parameter list.
    const PluginId absentIds[] = {0x0000000177780002ull, 0x000000017776FFFFull,
                                  KivoUtils::EXT_TEXTURE_FLOAT, KivoUtils::EXT_RTTEX,
                                  KivoUtils::EXT_SETTABLE_PARAM};
    for (PluginId absent : absentIds) {
        EXPECT_EQ(instance.get()->findInterface(absent), nullptr) << std::hex << absent;
    }

    // The creation argument is the host's and is ignored; each call makes a new instance.
    int hostData = 7;
    ScopedInstance other(desc, &hostData);
    ASSERT_NE(other.get(), nullptr);
    EXPECT_NE(other.get(), instance.get());

    desc->deletePlugin(nullptr);
}

TEST_F(Instances, KeepAListOfTheRegisteredRowsWithTheirOutputs) {
    harness::TestPluginHost host;
    // Registration comes first because the expected row names are asked from this host below.
    desc->registerPlugin(&host);
    ScopedInstance instance(desc);
    KivoUtils::KivoParameterList* params = instance.params();
    ASSERT_NE(params, nullptr);

    const KivoUtils::KivoParameterListDesc* rows = params->description();
    ASSERT_NE(rows, nullptr);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(rows->rowCount()));
    for (int i = 0; i < rows->rowCount(); ++i) names.push_back(rows->row(i)->name);
    // Vectors compare by position, so the rows must have the same order as well as the same names.
    EXPECT_EQ(names, host.rowNamesFor(desc));

    TextureInterface* color = params->outputTexture("color");
    TextureInterface* transparency = params->outputTexture("out_transparency");
    TextureFloatInterface* alpha = params->outputTextureFloat("out_alpha");
    TextureFloatInterface* intensity = params->outputTextureFloat("out_intensity");
    // The "color" output is the very interface that the instance answers for EXT_TEXTURE, while
    // "out_transparency" is a separate object with the same identifier, so the identifier alone
    // does not tell the two apart.
    EXPECT_EQ(color, instance.find<TextureInterface>(KivoUtils::EXT_TEXTURE));
    ASSERT_NE(transparency, nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(intensity, nullptr);
    EXPECT_NE(transparency, color);
    EXPECT_NE(alpha, intensity);
    EXPECT_EQ(transparency->interfaceId(), KivoUtils::EXT_TEXTURE);
    EXPECT_EQ(alpha->interfaceId(), KivoUtils::EXT_TEXTURE_FLOAT);
    EXPECT_EQ(intensity->interfaceId(), KivoUtils::EXT_TEXTURE_FLOAT);
}

TEST_F(Instances, TakeParametersByNameAndKind) {
    ScopedInstance instance(desc);
    KivoUtils::KivoParameterList* params = instance.params();
    ASSERT_NE(params, nullptr);
    refhost::ConstantColorTexture color(AColor{1, 1, 1, 1});
    refhost::ConstantFloatTexture amount(0.5f);

    EXPECT_TRUE(params->setInt("tile", 3));
    EXPECT_TRUE(params->setInt("placement_type", 2));
    EXPECT_TRUE(params->setBool("invert", true));
    EXPECT_TRUE(params->setFloat("jitter", 0.25f));
    EXPECT_TRUE(params->setTexture("color_mult", &color));
    EXPECT_TRUE(params->setTextureFloat("alpha_mult", &amount));
    EXPECT_TRUE(params->setPlugin("uvwgen", nullptr));

    // Each row goes through setInt. The first three names are not parameters of this class; the
    // last two were accepted above with their own kind, so only the kind can be the cause.
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {{"wrap", "unknown parameter"},
                   {"use_3d_mapping", "unknown parameter"},
                   {"file", "unknown parameter"},
                   {"jitter", "wrong kind"},
                   {"color_mult", "wrong kind"}};
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(params->setInt(r.name, 1, &error)) << r.name;
        // rfind with position 0 can only match at the start, so this tests a prefix and leaves the
        // rest of the message free.
        EXPECT_EQ(error.rfind(r.reason, 0), 0u) << r.name << ": " << error;
    }
}

// Reads the current colour with a default context and no frame begun, so a parameter set or reset
// just before must show in the next call.
AColor colorAt(ScopedInstance& instance) {
    KivoUtils::ShadingContext sc;
    return instance.find<TextureInterface>(KivoUtils::EXT_TEXTURE)->evalColor(sc);
}

void expectColor(const AColor& got, const AColor& want) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.alpha, want.alpha);
}

// The bound members are the instance's own; the host sees them through the colour. Without a
// plug-in on "uvwgen" no point has a UVW, so every query answers the "nouvw_color" path.
TEST_F(Instances, BoundMembersFollowTheHostsSettings) {
    ScopedInstance instance(desc);
    ScopedInstance other(desc);
    KivoUtils::KivoParameterList* params = instance.params();
    ASSERT_NE(params, nullptr);
    refhost::ConstantColorTexture noUvw(AColor{0.2f, 0.4f, 0.6f, 0.8f});

    expectColor(colorAt(instance), AColor{0.5f, 0.5f, 0.5f, 1.0f});
    ASSERT_TRUE(params->setTexture("nouvw_color", &noUvw));
    expectColor(colorAt(instance), AColor{0.2f, 0.4f, 0.6f, 0.8f});
    // Maya order takes the alpha from the luminance (0.3 * 0.2 + 0.59 * 0.4) + 0.11 * 0.6.
    ASSERT_TRUE(params->setInt("compatibility_with", 1));
    expectColor(colorAt(instance), AColor{0.2f, 0.4f, 0.6f, 0.362f});
    ASSERT_TRUE(params->reset("nouvw_color"));
    // "compatibility_with" is still 1, yet alpha is 1.0 and not the grey's luminance 0.5: the
    // default colour keeps its own alpha.
    expectColor(colorAt(instance), AColor{0.5f, 0.5f, 0.5f, 1.0f});

    // Bound again before the other instance is asked: if the members were shared, it would answer
    // 0.2, 0.4, 0.6 instead of the grey.
    ASSERT_TRUE(params->setTexture("nouvw_color", &noUvw));
    expectColor(colorAt(other), AColor{0.5f, 0.5f, 0.5f, 1.0f});
}

// A host string value that offers no clone, so the list keeps a copy of its text.
class HostString : public KivoUtils::KivoPluginParameter {
public:
    // Keeps the name as a bare pointer, so the caller's string must outlive the object; the text
    // is owned.
    HostString(const char* name, std::string text) : name(name), text(std::move(text)) {}
    const char* getName() override { return name; }
    const char* getString(int, double) override { return text.c_str(); }
    int getType(int, double) override { return kStringType; }
    const char* name;
    std::string text;
};

TEST_F(Instances, StoreParameterValuesUnderTheirNames) {
    ScopedInstance instance(desc);
    KivoUtils::KivoPluginInterface* plugin = instance.plugin();
    ASSERT_NE(plugin, nullptr);
    HostString file("file", "c:/temp/wood.png");

    EXPECT_EQ(plugin->setParameter(&file), 1);
    // An entry that still read its text from the host's object would now give "changed" in the
    // check below.
    file.text = "changed";
    KivoUtils::KivoPluginParameter* stored = plugin->getParameter("file");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &file);
    // Both routes lead to one stored entry, not to two copies.
    EXPECT_EQ(stored, instance.params()->getParam("file"));
    EXPECT_STREQ(stored->getName(), "file");
    EXPECT_STREQ(stored->getString(0, 0.0), "c:/temp/wood.png");
    EXPECT_EQ(plugin->getParameter("bmpname"), nullptr);
    EXPECT_EQ(plugin->setParameter(nullptr), 0);
}

}  // namespace
