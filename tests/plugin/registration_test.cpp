/*
 * Checks what the "TexCustomBitmap" descriptor tells a host when it is registered and
 * unregistered. The fixture loads the plug-in library and looks the descriptor up; each test then
 * drives it against a host that records the calls it gets. The recorded parameter rows are
 * compared, position by position, with the table kRows, so a row that is added, dropped, moved or
 * reworded fails here. Non-fatal checks let the rest run, while fatal ones come before code that
 * relies on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "host/identifiers.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/test_plugin_host.h"

namespace {

using harness::TestPluginHost;
using KivoUtils::AColor;
using KivoUtils::KivoParamKind;
using KivoUtils::KivoParamRow;

// One row of the expected table. The kind decides which default is compared, so the other one is
// only a filler: a colour row such as "color_mult" carries a 0 in defaultValue that nothing reads.
struct ExpectedRow {
    const char* name;
    KivoParamKind kind;
    float defaultValue;  // integer, boolean and float defaults
    AColor colorDefault;
    const char* description;  // null: the row has none
};

constexpr KivoParamKind kInt = KivoParamKind::Int;
constexpr KivoParamKind kBool = KivoParamKind::Bool;
constexpr KivoParamKind kFloat = KivoParamKind::Float;
constexpr KivoParamKind kFloatTex = KivoParamKind::TextureFloat;
constexpr KivoParamKind kTex = KivoParamKind::Texture;

// The common texture rows, then the mapping rows of the flags word 1.
// clang-format off
const ExpectedRow kRows[] = {
    {"compatibility_with", kInt, 0, {},
     "This is used to differentiate between textures exported from different applications. "
     "The value means : 0 - 3ds Max (this is also the default), 1 - Maya, ..."},
    {"alpha_from_intensity", kBool, 0, {},
     "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from "
     "the bitmap alpha"},
    {"invert", kBool, 0, {}, "If true, the resulting texture color will be inverted"},
    {"invert_alpha", kBool, 1, {},
     "If true and invert is on, the resulting texture alpha will be inverted too. If false, "
     "just the color will be inverted"},
    {"color_mult", kTex, 0, {1, 1, 1, 1}, "A multiplier for the texture color"},
    {"color_offset", kTex, 0, {0, 0, 0, 0}, "An additional offset for the texture color"},
    {"alpha_mult", kFloatTex, 1, {}, "A multiplier for the texture alpha"},
    {"alpha_offset", kFloatTex, 0, {}, "An additional offset for the texture alpha"},
    {"nouvw_color", kTex, 0, {0.5f, 0.5f, 0.5f, 1},
     "The color when there are no valid uvw coordinates"},
    {"color", KivoParamKind::OutputTexture, 0, {}, "The resulting color"},
    {"out_transparency", KivoParamKind::OutputTexture, 0, {}, "The resulting transparency"},
    {"out_alpha", KivoParamKind::OutputTextureFloat, 0, {}, "The resulting alpha"},
    {"out_intensity", KivoParamKind::OutputTextureFloat, 0, {}, "The resulting intensity"},
    {"tile", kInt, 1, {}, "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V"},
    {"uvwgen", KivoParamKind::Plugin, 0, {}, "The uvw generator for the texture"},
    {"placement_type", kInt, 0, {},
     "The way the valid portion of the texture is applied: 0 - the whole texture is valid, 1 - "
     "crop, 2 -place"},
    {"u", kFloat, 0, {}, "U coordinate of the valid texture sector"},
    {"v", kFloat, 0, {}, "V coordinate of the valid texture sector"},
    {"w", kFloat, 1, {}, "Width of the valid texture sector"},
    {"h", kFloat, 1, {}, "Height of the valid texture sector"},
    {"jitter", kFloat, 0, {}, "Amount of random placement variation"},
    {"tile_u", kInt, 0, {}, "If true there is horizontal tiling"},
    {"tile_v", kInt, 0, {}, "If true there is vertical tiling"},
    {"uv_noise_on", kInt, 0, {}, "If true the noise is enabled"},
    {"uv_noise_animate", kInt, 0, {}, "If true the noise is animated"},
    {"uv_noise_amount", kFloat, 1, {}, "UV noise amount"},
    {"uv_noise_levels", kFloat, 1, {}, "UV noise iterations"},
    {"uv_noise_size", kFloat, 1, {}, "UV noise size"},
    {"un_noise_phase", kFloat, 0, {}, "UV noise phase"},
};
// clang-format on

void expectRow(const KivoParamRow& row, const ExpectedRow& want) {
    // The caller loops over the rows without a message of its own, so this trace is what names the
    // failing row.
    SCOPED_TRACE(std::string("row ") + want.name);
    EXPECT_EQ(row.name, want.name);
    EXPECT_EQ(row.kind, want.kind);
    // The expected kind picks the field to compare, not the received one, so a row of the wrong
    // kind still has its default checked as the table wants it.
    switch (want.kind) {
        case KivoParamKind::Int:
        case KivoParamKind::Bool:
            // The table stores whole numbers as float: "invert_alpha" holds 1.0f and is compared
            // as 1.
            EXPECT_EQ(row.intDefault, static_cast<int>(want.defaultValue));
            break;
        case KivoParamKind::Float:
        case KivoParamKind::TextureFloat:
            EXPECT_EQ(row.floatDefault, want.defaultValue);
            break;
        case KivoParamKind::Texture:
            // Exact comparison works because the table's components are 0, 0.5 and 1, which a
            // float holds without rounding.
            EXPECT_EQ(row.colorDefault.r, want.colorDefault.r);
            EXPECT_EQ(row.colorDefault.g, want.colorDefault.g);
            EXPECT_EQ(row.colorDefault.b, want.colorDefault.b);
            EXPECT_EQ(row.colorDefault.alpha, want.colorDefault.alpha);
            break;
        case KivoParamKind::Plugin:
            // The table has no column for the plug-in type, so one value is fixed here; that holds
            // while "uvwgen" is the only Plugin row.
            EXPECT_EQ(row.pluginType, KivoUtils::EXT_TEXTURE);
            break;
        // The four output rows end up here, as the table gives them no default to compare.
        default:
            break;
    }
    EXPECT_EQ(row.hasDescription, want.description != nullptr);
    if (want.description) {
        EXPECT_EQ(row.description, want.description);
    }
    // The value of extra is left open for output rows and must be -1 in the others.
    if (row.kind != KivoParamKind::OutputTexture && row.kind != KivoParamKind::OutputTextureFloat) {
        EXPECT_EQ(row.extra, -1);
    }
    EXPECT_FALSE(row.hasSecondText);
}

class Registration : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use desc without a
    // null check.
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        desc = library.findPluginDesc("TexCustomBitmap");
        ASSERT_NE(desc, nullptr);
    }

    // Declared before host and so destroyed after it: the descriptor pointers that host has
    // recorded do not outlast the library object.
    harness::PluginLibrary library;
    PluginDesc* desc = nullptr;
    TestPluginHost host;
};

TEST_F(Registration, AddsTheClassThenTheCommonAndMappingRowsInOrder) {
    desc->registerPlugin(&host);
    // Fatal because the next lines index both calls.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].kind, TestPluginHost::CallKind::AddPluginClass);
    EXPECT_EQ(host.calls[1].kind, TestPluginHost::CallKind::AddParameterRows);
    EXPECT_EQ(host.calls[0].desc, desc);
    EXPECT_EQ(host.calls[1].desc, desc);
    EXPECT_TRUE(host.hasClass(desc));

    const auto* rows = host.rowsFor(desc);
    ASSERT_NE(rows, nullptr);
    // Equal sizes keep the loop's index inside kRows.
    ASSERT_EQ(rows->size(), std::size(kRows));
    for (std::size_t i = 0; i < rows->size(); ++i) expectRow((*rows)[i], kRows[i]);

    // The texture maps with the flags word 1: tiling is a row, 3D mapping and wrap are not,
    // and the texture's "file" value never was one.
    const auto names = host.rowNamesFor(desc);
    for (const char* absent : {"use_3d_mapping", "wrap", "file"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "tile"), 1);
}

TEST_F(Registration, NullHostIsIgnoredAndUnregisterRemovesTheClass) {
    // Both null calls come first, on the descriptor that is then registered for real, so a
    // registration they upset would show in the count below.
    desc->registerPlugin(nullptr);
    desc->unregisterPlugin(nullptr);
    desc->registerPlugin(&host);
    ASSERT_EQ(host.calls.size(), 2u);  // nothing came before the real registration
    desc->unregisterPlugin(&host);
    // Three in total: the class, its rows and one removal. The rows get no removal call of their
    // own.
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[2].kind, TestPluginHost::CallKind::RemovePluginClass);
    EXPECT_EQ(host.calls[2].desc, desc);
    EXPECT_FALSE(host.hasClass(desc));
}

}  // namespace
