/*
 * Checks KivoParameterList from both sides: the plug-in binds the addresses of its members to
 * named rows, and the host sets values that the list writes through to these members. TestRows
 * describes the rows, TestDesc carries them, and BindingPlugin binds its members while it is
 * constructed, so each fixture starts with the defaults already written. The tests then set, reset
 * or refuse values and read the members themselves. The last tests store whole parameter objects
 * with setParameter and count live StringValue objects to see who owns the copies.
 */
#include "host/parameter_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_values.h"
#include "host/plugin_desc.h"
#include "render/scene/constant_textures.h"

namespace {

using KivoUtils::AColor;
using KivoUtils::KivoParameterList;
using KivoUtils::KivoParameterListDesc;
using KivoUtils::KivoPluginParameter;
using KivoUtils::PluginId;
using KivoUtils::TextureFloatInterface;
using KivoUtils::TextureInterface;

class TestRows : public KivoParameterListDesc {
public:
    TestRows() {
        addParamInt("count", 3, -1, nullptr, nullptr);
        addParamBool("enabled", true, -1, nullptr, nullptr);
        addParamFloat("scale", 0.5f, -1, nullptr, nullptr);
        addParamTextureFloat("amount", 0.25f, -1, nullptr, nullptr);
        addParamTexture("tint", AColor{0.1f, 0.2f, 0.3f, 0.4f}, -1, nullptr, nullptr);
        addParamPlugin("source", KivoUtils::EXT_TEXTURE, -1, nullptr, nullptr);
        addOutputParamTexture("color", nullptr, nullptr);
        addOutputParamTextureFloat("alpha", nullptr, nullptr);
    }
};

// Serves only to give the list its rows: it creates no instance, as the tests construct
// BindingPlugin themselves and pass the descriptor in.
class TestDesc : public KivoUtils::KivoPluginDesc {
public:
    using KivoPluginDesc::KivoPluginDesc;
    PluginId getClassId() override { return 1; }
    PluginBase* newPlugin(void*) override { return nullptr; }
    void deletePlugin(PluginBase* instance) override { delete instance; }
    int supportsInterface(PluginId) override { return 0; }
    const char* getName() override { return "Test"; }
};

// Members start at values that no row has, so a binding that writes nothing shows.
constexpr int kUnwritten = -12345;
constexpr float kUnwrittenFloat = -999.0f;
// This object and the next two serve by address alone: a pointer member still equal to one of them
// was not written.
refhost::ConstantColorTexture kUnwrittenTexture{AColor{}};
refhost::ConstantFloatTexture kUnwrittenFloatTexture{0.0f};
PluginBase kUnwrittenPlugin;

// A plug-in that binds a member to every input row in its constructor, as the library's
// textures do, with "count" bound twice, and names its outputs.
class BindingPlugin : public KivoUtils::KivoPlugin {
public:
    // Uses paramList, which has to be in place once the KivoPlugin base is constructed. Each
    // answer goes into bound, 1 for accepted, so that a test can check them later: a constructor
    // returns nothing.
    explicit BindingPlugin(KivoUtils::KivoPluginDesc* desc) : KivoPlugin(desc) {
        bound.push_back(paramList->setParamCache("count", &count));
        bound.push_back(paramList->setParamCache("count", &countAgain));
        bound.push_back(paramList->setParamCache("enabled", &enabled));
        bound.push_back(paramList->setParamCache("scale", &scale));
        bound.push_back(paramList->setParamCache("amount", &amount));
        bound.push_back(paramList->setParamCache("tint", &tint));
        bound.push_back(paramList->setParamCache("source", &source));
        bound.push_back(paramList->setOutputParamCache("color", &colorOut));
        bound.push_back(paramList->setOutputParamCache("alpha", &alphaOut));
    }
    PluginBase* ownerPlugin() override { return this; }

    // The initial values here are set before the constructor body runs, so they cannot overwrite
    // what binding writes.
    int count = kUnwritten;
    int countAgain = kUnwritten;
    int enabled = kUnwritten;
    float scale = kUnwrittenFloat;
    TextureFloatInterface* amount = &kUnwrittenFloatTexture;
    TextureInterface* tint = &kUnwrittenTexture;
    PluginBase* source = &kUnwrittenPlugin;
    refhost::ConstantColorTexture colorOut{AColor{1, 1, 1, 1}};
    refhost::ConstantFloatTexture alphaOut{1.0f};
    std::vector<int> bound;
};

// What the bound members hold, for comparing before and after a refused call.
struct Members {
    // The order matters: membersOf and the tests fill the struct by position.
    int count, countAgain, enabled;
    float scale;
    TextureFloatInterface* amount;
    TextureInterface* tint;
    PluginBase* source;
    bool operator==(const Members& o) const {
        return count == o.count && countAgain == o.countAgain && enabled == o.enabled &&
               scale == o.scale && amount == o.amount && tint == o.tint && source == o.source;
    }
};

Members membersOf(const BindingPlugin& p) {
    return {p.count, p.countAgain, p.enabled, p.scale, p.amount, p.tint, p.source};
}

class ParameterList : public ::testing::Test {
protected:
    // Declaration order is construction order: desc takes the address of rows, plugin takes desc,
    // and list refers to the list that plugin holds. Moving one above what it uses would hand out
    // an object not yet built.
    TestRows rows;
    TestDesc desc{&rows};
    BindingPlugin plugin{&desc};
    KivoParameterList& list = *plugin.paramList;
    refhost::ConstantColorTexture texture{AColor{0.5f, 0.6f, 0.7f, 0.8f}};
    refhost::ConstantFloatTexture floatTexture{0.75f};
    PluginBase connected;
};

TEST_F(ParameterList, BindingWritesTheDefaultAtOnce) {
    // Nine bindings, 1 for each: seven input members, with "count" bound twice, and two outputs.
    EXPECT_EQ(plugin.bound, std::vector<int>(9, 1));
    EXPECT_EQ(plugin.count, 3);
    EXPECT_EQ(plugin.countAgain, 3);
    EXPECT_EQ(plugin.enabled, 1);
    EXPECT_EQ(plugin.scale, 0.5f);
    // Unconnected texture and plug-in rows are null whatever their listed default.
    EXPECT_EQ(plugin.amount, nullptr);
    EXPECT_EQ(plugin.tint, nullptr);
    EXPECT_EQ(plugin.source, nullptr);
}

TEST_F(ParameterList, HostSettersKeepEveryBoundMemberCurrent) {
    EXPECT_TRUE(list.setInt("count", 42));
    EXPECT_TRUE(list.setBool("enabled", false));
    EXPECT_TRUE(list.setFloat("scale", -2.5f));
    EXPECT_TRUE(list.setTextureFloat("amount", &floatTexture));
    EXPECT_TRUE(list.setTexture("tint", &texture));
    EXPECT_TRUE(list.setPlugin("source", &connected));
    // 42 appears twice, for count and countAgain: one set reaches both members of the row. The
    // boolean false arrives as 0.
    EXPECT_EQ(membersOf(plugin), (Members{42, 42, 0, -2.5f, &floatTexture, &texture, &connected}));

    // A member bound later gets the current value, not the default.
    int late = kUnwritten;
    // The list writes to this address on later sets of "count", so late has to live as long as
    // such sets can come.
    EXPECT_EQ(list.setParamCache("count", &late), 1);
    EXPECT_EQ(late, 42);

    // Null disconnects.
    EXPECT_TRUE(list.setTexture("tint", nullptr));
    EXPECT_TRUE(list.setPlugin("source", nullptr));
    EXPECT_EQ(plugin.tint, nullptr);
    EXPECT_EQ(plugin.source, nullptr);
}

TEST_F(ParameterList, SetIntKeepsAnyIntegerOnABooleanRow) {
    // A boolean row keeps its value in an int and setInt does not narrow it to 0 or 1, so 2 comes
    // through as 2; setBool then writes 1 for true.
    EXPECT_TRUE(list.setInt("enabled", 2));
    EXPECT_EQ(plugin.enabled, 2);
    EXPECT_TRUE(list.setBool("enabled", true));
    EXPECT_EQ(plugin.enabled, 1);
}

TEST_F(ParameterList, ResetReturnsEachRowToItsDefault) {
    // Each input row first gets a value away from its default; otherwise a reset that does nothing
    // would pass.
    ASSERT_TRUE(list.setInt("count", 42));
    ASSERT_TRUE(list.setBool("enabled", false));
    ASSERT_TRUE(list.setFloat("scale", 9.0f));
    ASSERT_TRUE(list.setTextureFloat("amount", &floatTexture));
    ASSERT_TRUE(list.setTexture("tint", &texture));
    ASSERT_TRUE(list.setPlugin("source", &connected));
    for (const char* name : {"count", "enabled", "scale", "amount", "tint", "source"}) {
        EXPECT_TRUE(list.reset(name)) << name;
    }
    // The texture rows go back to null, not to the 0.25 and the colour listed in TestRows.
    EXPECT_EQ(membersOf(plugin), (Members{3, 3, 1, 0.5f, nullptr, nullptr, nullptr}));
}

// Every refused call names its reason and leaves every member and output as it was.
TEST_F(ParameterList, RefusesUnknownNamesAndWrongKindsWithoutChange) {
    struct Case {
        const char* what;
        std::function<bool(KivoParameterList&, std::string*)> call;
        const char* reason;
    };
    const Case cases[] = {
        {"setInt unknown", [](auto& l, auto* e) { return l.setInt("missing", 1, e); },
         "unknown parameter"},
        {"setInt null name", [](auto& l, auto* e) { return l.setInt(nullptr, 1, e); },
         "unknown parameter"},
        {"reset unknown", [](auto& l, auto* e) { return l.reset("missing", e); },
         "unknown parameter"},
        {"setFloat on integer", [](auto& l, auto* e) { return l.setFloat("count", 1, e); },
         "wrong kind"},
        {"setBool on integer", [](auto& l, auto* e) { return l.setBool("count", true, e); },
         "wrong kind"},
        {"setInt on float", [](auto& l, auto* e) { return l.setInt("scale", 1, e); }, "wrong kind"},
        {"setFloat on float texture", [](auto& l, auto* e) { return l.setFloat("amount", 1, e); },
         "wrong kind"},
        {"setTexture on float texture",
         [this](auto& l, auto* e) { return l.setTexture("amount", &texture, e); }, "wrong kind"},
        {"setTextureFloat on texture",
         [this](auto& l, auto* e) { return l.setTextureFloat("tint", &floatTexture, e); },
         "wrong kind"},
        {"setPlugin on texture",
         [this](auto& l, auto* e) { return l.setPlugin("tint", &connected, e); }, "wrong kind"},
        {"setTexture on plug-in",
         [this](auto& l, auto* e) { return l.setTexture("source", &texture, e); }, "wrong kind"},
        {"setTexture on output",
         [this](auto& l, auto* e) { return l.setTexture("color", &texture, e); }, "wrong kind"},
        {"reset on output", [](auto& l, auto* e) { return l.reset("alpha", e); }, "wrong kind"},
    };
    // 5 differs from the default 3 and from the 1 that the cases try to write, so both an unwanted
    // reset and an unwanted write show in "count".
    ASSERT_TRUE(list.setInt("count", 5));
    const Members before = membersOf(plugin);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(c.call(list, &error)) << c.what;
        // rfind with position 0 looks for a match only at the start, so the text has to begin with
        // the reason; a match further on gives npos.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
        // The reason is optional: the same call with null has to refuse as well, without writing
        // through the pointer.
        EXPECT_FALSE(c.call(list, nullptr)) << c.what << " without an error text";
        EXPECT_EQ(membersOf(plugin), before) << c.what;
        EXPECT_EQ(list.outputTexture("color"), &plugin.colorOut) << c.what;
    }
}

TEST_F(ParameterList, BindingRefusesMembersThatDoNotFitTheRow) {
    int intMember = kUnwritten;
    float floatMember = kUnwrittenFloat;
    TextureInterface* textureMember = &kUnwrittenTexture;
    TextureFloatInterface* floatTextureMember = &kUnwrittenFloatTexture;
    PluginBase* pluginMember = &kUnwrittenPlugin;

    // Kinds have to match exactly, with no conversion: a float member does not fit the integer row
    // "count", nor a plain float the float texture row "amount".
    EXPECT_EQ(list.setParamCache("missing", &intMember), 0);
    EXPECT_EQ(list.setParamCache(nullptr, &intMember), 0);
    EXPECT_EQ(list.setParamCache("scale", &intMember), 0);
    EXPECT_EQ(list.setParamCache("count", &floatMember), 0);
    EXPECT_EQ(list.setParamCache("amount", &floatMember), 0);
    EXPECT_EQ(list.setParamCache("amount", &textureMember), 0);
    EXPECT_EQ(list.setParamCache("color", &textureMember), 0);
    EXPECT_EQ(list.setParamCache("tint", &floatTextureMember), 0);
    EXPECT_EQ(list.setParamCache("tint", &pluginMember), 0);
    EXPECT_EQ(list.setParamCache("source", &textureMember), 0);
    EXPECT_EQ(intMember, kUnwritten);
    EXPECT_EQ(floatMember, kUnwrittenFloat);
    EXPECT_EQ(textureMember, &kUnwrittenTexture);
    EXPECT_EQ(floatTextureMember, &kUnwrittenFloatTexture);
    EXPECT_EQ(pluginMember, &kUnwrittenPlugin);

    // A refused binding does not join the row either.
    ASSERT_TRUE(list.setFloat("scale", 4.0f));
    // Had "scale" kept the address it refused above, the set of 4.0 would have written to
    // intMember.
    EXPECT_EQ(intMember, kUnwritten);
}

TEST_F(ParameterList, OutputsAnswerTheObjectsNamedForThem) {
    EXPECT_EQ(list.outputTexture("color"), &plugin.colorOut);
    EXPECT_EQ(list.outputTextureFloat("alpha"), &plugin.alphaOut);
    // Null comes back for an output of the other kind, for an input row and for an unknown name
    // alike.
    EXPECT_EQ(list.outputTexture("alpha"), nullptr);
    EXPECT_EQ(list.outputTextureFloat("color"), nullptr);
    EXPECT_EQ(list.outputTexture("tint"), nullptr);
    EXPECT_EQ(list.outputTexture("missing"), nullptr);

    EXPECT_EQ(list.setOutputParamCache("tint", &texture), 0);
    EXPECT_EQ(list.setOutputParamCache("color", &floatTexture), 0);
    EXPECT_EQ(list.setOutputParamCache("color", &texture), 1);
    EXPECT_EQ(list.outputTexture("color"), &texture);
    EXPECT_EQ(plugin.tint, nullptr);
}

TEST_F(ParameterList, RowsAddedAfterTheListWasMadeWork) {
    ASSERT_EQ(rows.addParamInt("late", 11, -1, nullptr, nullptr), 1);
    int member = kUnwritten;
    // The list was made in plugin's constructor with eight rows and "late" is the ninth, so the
    // list has to look at the shared description again, not at a snapshot from its construction.
    EXPECT_EQ(list.setParamCache("late", &member), 1);
    EXPECT_EQ(member, 11);
    EXPECT_TRUE(list.setInt("late", 12));
    EXPECT_EQ(member, 12);
}

TEST_F(ParameterList, ListsOfOneDescriptionAreIndependent) {
    // Both instances share desc and rows, but each one's list keeps its own values and member
    // addresses.
    BindingPlugin other{&desc};
    ASSERT_TRUE(list.setInt("count", 42));
    EXPECT_EQ(other.count, 3);
    ASSERT_TRUE(other.paramList->setTexture("tint", &texture));
    EXPECT_EQ(plugin.tint, nullptr);
}

// A string value of the host's; counts live objects so that tests see copies given back.
class StringValue : public KivoPluginParameter {
public:
    // Keeps the name by pointer, so the caller's text has to outlive the object, while text is
    // copied.
    StringValue(const char* name, const char* text) : name(name), text(text) { ++live; }
    // Written out because an implicit copy would not raise live, and the destructor would then
    // bring the count too low.
    StringValue(const StringValue& other)
        : KivoPluginParameter(), name(other.name), text(other.text) {
        ++live;
    }
    ~StringValue() override { --live; }
    const char* getName() override { return name; }
    // The pointer reaches into text: a change of text or the end of the object can invalidate it.
    const char* getString(int, double) override { return text.c_str(); }
    int getType(int, double) override { return kStringType; }

    const char* name;
    std::string text;
    static int live;
};
int StringValue::live = 0;

// A string value that clones itself through EXT_CLONEABLE_PARAM.
class CloneableValue : public StringValue, public KivoUtils::KivoCloneableParamInterface {
public:
    using StringValue::StringValue;
    // Answers for the cloning interface and leaves other identifiers to the base. The cast picks
    // the right base part of the object, since the class has two.
    PluginInterface* findInterface(PluginId id) override {
        if (id == KivoUtils::EXT_CLONEABLE_PARAM) {
            return static_cast<KivoCloneableParamInterface*>(this);
        }
        return StringValue::findInterface(id);
    }
    PluginBase* ownerPlugin() override { return this; }
    // Hands over a heap object that the receiver has to delete. clones is raised before the copy,
    // so the clone itself starts with the raised count.
    KivoPluginParameter* clone() override {
        ++clones;
        return new CloneableValue(*this);
    }
    int clones = 0;
};

// A value that is neither cloneable nor a string.
class OpaqueValue : public KivoPluginParameter {
public:
    const char* getName() override { return "opaque"; }
};

TEST_F(ParameterList, SetParameterStoresAnIndependentCopy) {
    const int liveBefore = StringValue::live;
    {
        CloneableValue cloneable("file", "c:/temp/wood.png");
        StringValue plain("label", "first");
        EXPECT_EQ(list.setParameter(&cloneable), 1);
        EXPECT_EQ(list.setParameter(&plain), 1);
        EXPECT_EQ(cloneable.clones, 1);

        KivoPluginParameter* file = list.getParam("file");
        KivoPluginParameter* label = list.getParam("label");
        ASSERT_NE(file, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_NE(file, &cloneable);
        EXPECT_NE(label, &plain);
        EXPECT_STREQ(file->getName(), "file");
        EXPECT_STREQ(label->getName(), "label");
        EXPECT_EQ(label->getType(0, 0.0), KivoPluginParameter::kStringType);

        // If the stored values shared their text with the sources, these changes would show in
        // them.
        cloneable.text = "changed";
        plain.text = "changed";
        EXPECT_STREQ(file->getString(0, 0.0), "c:/temp/wood.png");
        EXPECT_STREQ(label->getString(0, 0.0), "first");
    }
    // The sources are gone; the stored copies live on.
    EXPECT_STREQ(list.getParam("file")->getString(0, 0.0), "c:/temp/wood.png");
    EXPECT_EQ(StringValue::live, liveBefore + 1);  // the clone; the text copy is the list's own

    EXPECT_EQ(list.getParam("missing"), nullptr);
    EXPECT_EQ(list.getParam(nullptr), nullptr);
}

TEST_F(ParameterList, SetParameterReplacesAndGivesBackStoredValues) {
    const int liveBefore = StringValue::live;
    {
        // A descriptor and plug-in of its own, in an inner scope, so that their destruction can be
        // seen before the test ends.
        TestDesc ownDesc{&rows};
        BindingPlugin own{&ownDesc};
        CloneableValue value("file", "one");
        ASSERT_EQ(own.paramList->setParameter(&value), 1);
        value.text = "two";
        // "file" is stored already, so the new clone takes its place and the first one is deleted.
        ASSERT_EQ(own.paramList->setParameter(&value), 1);
        EXPECT_STREQ(own.paramList->getParam("file")->getString(0, 0.0), "two");
        EXPECT_EQ(StringValue::live, liveBefore + 2);  // the source and one stored clone

        // Handing back the stored value itself keeps it valid while it is copied.
        ASSERT_EQ(own.paramList->setParameter(own.paramList->getParam("file")), 1);
        // The argument was the very object to be replaced. The list has to clone it before
        // deleting it, or the text would be read from freed memory.
        EXPECT_STREQ(own.paramList->getParam("file")->getString(0, 0.0), "two");
        EXPECT_EQ(StringValue::live, liveBefore + 2);
    }
    // Deleting the instance deletes its list and the clones stored in it.
    EXPECT_EQ(StringValue::live, liveBefore);
}

TEST_F(ParameterList, SetParameterRefusesValuesItCannotCopy) {
    OpaqueValue opaque;
    // A value is stored under its name, so a null name leaves no key for it, although the text
    // could be copied.
    StringValue unnamed(nullptr, "text");
    EXPECT_EQ(list.setParameter(nullptr), 0);
    EXPECT_EQ(list.setParameter(&opaque), 0);
    EXPECT_EQ(list.setParameter(&unnamed), 0);
    EXPECT_EQ(list.getParam("opaque"), nullptr);
}

}  // namespace
