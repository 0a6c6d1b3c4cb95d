/*
 * Checks how a KivoParameterListDesc stores its rows and gives them out: by index, by name, as
 * plain C data and to a host. AllKindsDesc adds its rows in the order of kAllKindsRows, and
 * expectRow compares the two entry by entry, so a row added to one has to be added to the other at
 * the same place. Two of the tests then add a hundred rows more and look at what was handed out
 * earlier: row pointers and text addresses have to survive.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "host/identifiers.h"
#include "host/parameter_list.h"
#include "tests/harness/test_plugin_host.h"

namespace {

using KivoUtils::AColor;
using KivoUtils::KivoParameterListDesc;
using KivoUtils::KivoParamKind;
using KivoUtils::KivoParamRow;

// One row of every kind, with and without descriptions, and both integer arguments.
class AllKindsDesc : public KivoParameterListDesc {
public:
    AllKindsDesc() {
        addParamInt("count", 3, -1, "How many", nullptr);
        // true is kept as the integer 1 in intDefault, and 7 in extra; the null description
        // differs from the empty one that "amount" has.
        addParamBool("enabled", true, 7, nullptr, "second");
        addParamFloat("scale", 0.5f, -1, "Scale factor", nullptr);
        addParamTextureFloat("amount", 0.25f, -1, "", nullptr);
        addParamTexture("tint", AColor{0.1f, 0.2f, 0.3f, 0.4f}, -1, "Tint", nullptr);
        addParamPlugin("source", KivoUtils::EXT_TEXTURE, -1, "Source plug-in", nullptr);
        addOutputParamTexture("color", "The colour", nullptr);
        addOutputParamTextureFloat("alpha", nullptr, nullptr);
    }
};

struct ExpectedRow {
    const char* name;
    KivoParamKind kind;
    int intDefault;
    float floatDefault;
    AColor colorDefault;
    KivoUtils::PluginId pluginType;
    const char* description;  // null: the row has none
    int extra;
};

const ExpectedRow kAllKindsRows[] = {
    {"count", KivoParamKind::Int, 3, 0, {}, 0, "How many", -1},
    {"enabled", KivoParamKind::Bool, 1, 0, {}, 0, nullptr, 7},
    {"scale", KivoParamKind::Float, 0, 0.5f, {}, 0, "Scale factor", -1},
    {"amount", KivoParamKind::TextureFloat, 0, 0.25f, {}, 0, "", -1},
    {"tint", KivoParamKind::Texture, 0, 0, {0.1f, 0.2f, 0.3f, 0.4f}, 0, "Tint", -1},
    {"source", KivoParamKind::Plugin, 0, 0, {}, KivoUtils::EXT_TEXTURE, "Source plug-in", -1},
    {"color", KivoParamKind::OutputTexture, 0, 0, {}, 0, "The colour", -1},
    {"alpha", KivoParamKind::OutputTextureFloat, 0, 0, {}, 0, nullptr, -1},
};

// Compares only the default that the row's kind gives meaning to.
void expectRow(const KivoParamRow& row, const ExpectedRow& want) {
    // Names the row in each failure below, since callers loop over many.
    SCOPED_TRACE(std::string("row ") + want.name);
    EXPECT_EQ(row.name, want.name);
    EXPECT_EQ(row.kind, want.kind);
    switch (want.kind) {
        case KivoParamKind::Int:
        case KivoParamKind::Bool:
            EXPECT_EQ(row.intDefault, want.intDefault);
            break;
        case KivoParamKind::Float:
        case KivoParamKind::TextureFloat:
            EXPECT_EQ(row.floatDefault, want.floatDefault);
            break;
        case KivoParamKind::Texture:
            // Compared exactly: the value is stored and read back with no arithmetic, so even 0.1f
            // has to come back as it was.
            EXPECT_EQ(row.colorDefault.r, want.colorDefault.r);
            EXPECT_EQ(row.colorDefault.g, want.colorDefault.g);
            EXPECT_EQ(row.colorDefault.b, want.colorDefault.b);
            EXPECT_EQ(row.colorDefault.alpha, want.colorDefault.alpha);
            break;
        case KivoParamKind::Plugin:
            EXPECT_EQ(row.pluginType, want.pluginType);
            break;
        // The output kinds have no default to compare.
        default:
            break;
    }
    EXPECT_EQ(row.hasDescription, want.description != nullptr);
    if (want.description) {
        EXPECT_EQ(row.description, want.description);
    }
    EXPECT_EQ(row.extra, want.extra);
}

TEST(ParameterListDesc, KeepsRowsInOrderWithKindsDefaultsAndDescriptions) {
    AllKindsDesc desc;
    // The loop indexes kAllKindsRows by the row count, so a mismatch has to stop the test here.
    ASSERT_EQ(desc.rowCount(), static_cast<int>(std::size(kAllKindsRows)));
    for (int i = 0; i < desc.rowCount(); ++i) {
        expectRow(*desc.row(i), kAllKindsRows[i]);
        // The same row object, not an equal copy.
        EXPECT_EQ(desc.findRow(kAllKindsRows[i].name), desc.row(i));
        EXPECT_EQ(desc.rowIndex(kAllKindsRows[i].name), i);
    }
    EXPECT_TRUE(desc.row(1)->hasSecondText);
    EXPECT_EQ(desc.row(1)->secondText, "second");
    EXPECT_FALSE(desc.row(0)->hasSecondText);

    // With eight rows, 0 to 7 are valid: -1 and 8 sit just outside on either side.
    EXPECT_EQ(desc.row(-1), nullptr);
    EXPECT_EQ(desc.row(desc.rowCount()), nullptr);
    EXPECT_EQ(desc.findRow("missing"), nullptr);
    EXPECT_EQ(desc.findRow(nullptr), nullptr);
    EXPECT_EQ(desc.rowIndex("missing"), -1);
}

TEST(ParameterListDesc, RefusesDuplicateAndNullNamesWithoutChange) {
    AllKindsDesc desc;
    const KivoParamRow* count = desc.row(0);
    const int rows = desc.rowCount();

    // Names are unique across kinds, inputs and outputs together: a float cannot reuse an
    // integer's name, nor an output an input's.
    EXPECT_EQ(desc.addParamFloat("count", 9.0f, -1, "again", nullptr), 0);
    EXPECT_EQ(desc.addOutputParamTexture("tint", nullptr, nullptr), 0);
    EXPECT_EQ(desc.addParamInt(nullptr, 1, -1, nullptr, nullptr), 0);
    EXPECT_EQ(desc.rowCount(), rows);
    // "count" is still the integer row with default 3, not a float with 9.
    expectRow(*desc.findRow("count"), kAllKindsRows[0]);

    // Rows handed out earlier stay valid while rows are added.
    for (int i = 0; i < 100; ++i) {
        // The name comes from a temporary string that is gone after the statement, so the row
        // needs a copy of its own.
        EXPECT_EQ(desc.addParamInt(("extra" + std::to_string(i)).c_str(), i, -1, nullptr, nullptr),
                  1);
    }
    EXPECT_EQ(desc.row(0), count);
    EXPECT_EQ(count->name, "count");
    EXPECT_EQ(desc.findRow("extra99")->intDefault, 99);
}

// Hosts that list rows in plain C types keep the texts that rowInfo gives them.
TEST(ParameterListDesc, RowInfoTextsStayValidWhileRowsAreAdded) {
    AllKindsDesc desc;
    KivoUtils::KivoParamRowInfo before{};
    ASSERT_EQ(desc.rowInfo(0, &before), 1);
    for (int i = 0; i < 100; ++i) {
        desc.addParamInt(("extra" + std::to_string(i)).c_str(), i, -1, "added", "later");
    }
    KivoUtils::KivoParamRowInfo after{};
    ASSERT_EQ(desc.rowInfo(0, &after), 1);
    // Compares addresses, not characters: the texts must not have moved.
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.description, before.description);
    EXPECT_STREQ(before.name, "count");
    EXPECT_STREQ(before.description, "How many");
    EXPECT_EQ(before.secondText, nullptr);

    KivoUtils::KivoParamRowInfo last{};
    // Eight rows came first, so "extra99" is row 107, and the row count 108 is the first index
    // refused.
    ASSERT_EQ(desc.rowInfo(desc.rowIndex("extra99"), &last), 1);
    EXPECT_EQ(last.intDefault, 99);
    EXPECT_STREQ(last.secondText, "later");
    EXPECT_EQ(desc.rowInfo(desc.rowCount(), &last), 0);
}

TEST(ParameterListDesc, RegisterParametersHandsTheRowsToTheHost) {
    AllKindsDesc desc;
    harness::TestPluginHost host;
    // 7 is neither 0 nor 1, so it shows that the host's own answer is passed on.
    host.addRowsResult = 7;
    KivoUtils::KivoPluginDesc* owner = nullptr;  // the rows go over whatever the descriptor

    EXPECT_EQ(desc.registerParameters(&host, owner), 7);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].kind, harness::TestPluginHost::CallKind::AddParameterRows);
    const auto* rows = host.rowsFor(owner);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), std::size(kAllKindsRows));
    for (std::size_t i = 0; i < rows->size(); ++i) expectRow((*rows)[i], kAllKindsRows[i]);

    // Without a host there is nobody to take the rows, and the answer is 0 instead of 7.
    EXPECT_EQ(desc.registerParameters(nullptr, owner), 0);
}

}  // namespace
