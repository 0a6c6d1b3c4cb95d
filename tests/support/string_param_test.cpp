/*
 * Tests a string parameter that hosts see through several views: the parameter itself, a settable
 * one and a cloneable one. The helpers fetch a view by its id, as a host would, and the tests then
 * change or copy the parameter through that view and read the result back from the parameter. Most
 * checks are about ownership: who holds the name and the text, what a clone shares with its
 * source, and what a delete through a view releases.
 */
#include "support/string_param.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

using KivoUtils::DefStringParam;
using KivoUtils::EXT_CLONEABLE_PARAM;
using KivoUtils::EXT_SETTABLE_PARAM;
using KivoUtils::KivoCloneableParamInterface;
using KivoUtils::KivoPluginParameter;
using KivoUtils::KivoSettableParamInterface;
using KivoUtils::PluginId;

// The cast goes down from the interface that findInterface returns, so it is valid only because
// this id is answered with the settable view. A null answer stays null.
KivoSettableParamInterface* settable(PluginBase& param) {
    return static_cast<KivoSettableParamInterface*>(param.findInterface(EXT_SETTABLE_PARAM));
}
KivoCloneableParamInterface* cloneable(PluginBase& param) {
    return static_cast<KivoCloneableParamInterface*>(param.findInterface(EXT_CLONEABLE_PARAM));
}

// Deletes a parameter whichever view the host holds.
struct ParamDeleter {
    void operator()(KivoPluginParameter* param) const { delete param; }
};
using ParamPtr = std::unique_ptr<KivoPluginParameter, ParamDeleter>;

TEST(DefStringParam, BorrowsTheNameAndCopiesTheText) {
    static const char kName[] = "file";
    // The text is held in a pointer so that its address can be compared: even an empty text has to
    // be copied, neither borrowed nor turned into null.
    const char* empty = "";
    DefStringParam param(kName, empty, 0);
    EXPECT_EQ(param.getName(), kName);
    ASSERT_NE(param.getString(0, 0.0), nullptr);
    EXPECT_NE(param.getString(0, 0.0), empty);
    // Another index and time give the same answer, as the parameter holds one text for all of
    // them.
    EXPECT_STREQ(param.getString(3, 1.5), "");
    EXPECT_EQ(param.getType(0, 0.0), 9);
    EXPECT_EQ(param.getType(5, 2.0), 9);
}

TEST(DefStringParam, KeepsAPrivateCopyOfTheNameWhenAsked) {
    char name[] = "bitmap_file";
    DefStringParam param(name, "c:/temp/a.png", 1);
    EXPECT_NE(param.getName(), name);
    EXPECT_STREQ(param.getName(), "bitmap_file");
    // Overwrites the caller's eleven characters but keeps the terminator. A parameter that still
    // pointed at this buffer would now answer a row of x.
    std::memset(name, 'x', sizeof name - 1);
    EXPECT_STREQ(param.getName(), "bitmap_file");

    // Null has to pass through the copying path as null, for the name as well as the text.
    DefStringParam unnamed(nullptr, nullptr, 1);
    EXPECT_EQ(unnamed.getName(), nullptr);
    EXPECT_EQ(unnamed.getString(0, 0.0), nullptr);
}

// The interplay of the two views with the attached-interface list: the views come first.
TEST(DefStringParam, AnswersItsViewsBeforeTheAttachedInterfaces) {
    struct Attached : PluginInterface {
        explicit Attached(PluginId id) : id(id) {}
        PluginId interfaceId() override { return id; }
        PluginBase* ownerPlugin() override { return nullptr; }
        PluginId id;
    };
    DefStringParam param("file", "", 0);
    PluginBase& base = param;
    KivoSettableParamInterface* settableView = settable(param);
    KivoCloneableParamInterface* cloneableView = cloneable(param);
    EXPECT_EQ(settableView, static_cast<KivoSettableParamInterface*>(&param));
    EXPECT_EQ(cloneableView, static_cast<KivoCloneableParamInterface*>(&param));
    EXPECT_EQ(settableView->ownerPlugin(), &base);
    EXPECT_EQ(cloneableView->ownerPlugin(), &base);
    EXPECT_STREQ(settableView->interfaceName(), "EXT_SETTABLE_PARAM");
    EXPECT_STREQ(cloneableView->interfaceName(), "EXT_CLONEABLE_PARAM");

    // Bit 32 is set in this id. A lookup that compared 32 bits would see 0xBABADED3 instead, so
    // the id checks that the full width is used.
    constexpr PluginId kHighBitSettable = 0x1BABADED3ull;
    EXPECT_EQ(param.findInterface(kHighBitSettable), nullptr);
    Attached highBit(kHighBitSettable);
    // Carries the same id as the built-in settable view. It can be attached, but a lookup must
    // still find the view.
    Attached shadow(EXT_SETTABLE_PARAM);
    param.attachInterface(&highBit, 0);
    param.attachInterface(&shadow, 0);
    EXPECT_EQ(param.findInterface(kHighBitSettable), &highBit);
    EXPECT_EQ(param.findInterface(EXT_SETTABLE_PARAM), settableView);
    // Both attached objects are locals declared after param and are destroyed before it, so they
    // are taken off the list while they still exist.
    param.detachInterface(&shadow);
    param.detachInterface(&highBit);
}

TEST(DefStringParam, SetStringReplacesTheTextWithACopyOrWithNone) {
    DefStringParam param("file", "", 0);
    KivoSettableParamInterface* view = settable(param);
    char path[] = "c:/temp/first.png";
    view->setString(path, 0, 0.0);
    EXPECT_NE(param.getString(0, 0.0), path);
    // Changing the caller's buffer after the call shows whether the text was copied or only
    // pointed to.
    path[0] = 'x';
    EXPECT_STREQ(param.getString(0, 0.0), "c:/temp/first.png");

    // Longer than any allocator's free-list links, so a text released before its copy
    // was made shows up as damage.
    view->setString(param.getString(0, 0.0), 0, 0.0);
    EXPECT_STREQ(param.getString(0, 0.0), "c:/temp/first.png");

    view->setString(nullptr, 0, 0.0);
    EXPECT_EQ(param.getString(0, 0.0), nullptr);
    view->setString("c:/temp/second.png", 7, 3.0);
    EXPECT_STREQ(param.getString(0, 0.0), "c:/temp/second.png");
}

TEST(DefStringParam, OtherSettersChangeNothing) {
    DefStringParam param("file", "c:/temp/a.png", 0);
    KivoSettableParamInterface* view = settable(param);
    const KivoUtils::Vector vector{1.0f, 2.0f, 3.0f};
    const KivoUtils::Color color{0.5f, 0.5f, 0.5f};
    view->setInt(5, 0, 0.0);
    view->setFloat(1.5f, 0, 0.0);
    view->setDouble(2.5, 0, 0.0);
    view->setBool(1, 0, 0.0);
    // The parameter's own address serves as a handy non-null pointer. What counts is that neither
    // text nor type changes.
    view->setObject(&param, 0, 0.0);
    view->setUserData(&param, 0, 0.0);
    view->setVector(&vector, 0.0);
    view->setColor(&color, 0.0);
    EXPECT_STREQ(param.getString(0, 0.0), "c:/temp/a.png");
    EXPECT_EQ(param.getType(0, 0.0), 9);
}

TEST(DefStringParam, ClonesAreIndependentOfTheirSource) {
    static const char kBorrowed[] = "file";
    struct Case {
        const char* name;
        int copyName;
    };
    // With copyName 0 the clone must hold the very pointer kBorrowed; with 1 it must hold a copy
    // at an address of its own.
    for (const Case c : {Case{kBorrowed, 0}, Case{kBorrowed, 1}}) {
        auto source = std::make_unique<DefStringParam>(c.name, "", c.copyName);
        settable(*source)->setString("c:/temp/kept.png", 0, 0.0);
        struct Attached : PluginInterface {
            PluginId interfaceId() override { return 0x12345ull; }
            PluginBase* ownerPlugin() override { return nullptr; }
        } attached;
        source->attachInterface(&attached, 0);

        ParamPtr clone(cloneable(*source)->clone());
        ASSERT_NE(clone, nullptr);
        if (c.copyName) {
            EXPECT_NE(clone->getName(), source->getName());
            EXPECT_STREQ(clone->getName(), "file");
        } else {
            EXPECT_EQ(clone->getName(), kBorrowed);
        }
        EXPECT_NE(clone->getString(0, 0.0), source->getString(0, 0.0));
        EXPECT_EQ(clone->findInterface(0x12345ull), nullptr) << "attachments stay behind";
        EXPECT_EQ(clone->getType(0, 0.0), 9);
        ASSERT_NE(settable(*clone), nullptr);

        // The source gets another text and is then destroyed before the clone is read. Storage
        // shared between the two would show here as a changed or released text.
        settable(*source)->setString("c:/temp/other.png", 0, 0.0);
        source->detachInterface(&attached);
        source.reset();
        EXPECT_STREQ(clone->getString(0, 0.0), "c:/temp/kept.png");
        EXPECT_STREQ(clone->getName(), "file");

        // A clone can be cloned in turn. Setting the first clone to null must leave the second
        // one's text alone, and a clone made after that must have null too.
        ParamPtr second(cloneable(*clone)->clone());
        settable(*clone)->setString(nullptr, 0, 0.0);
        EXPECT_STREQ(second->getString(0, 0.0), "c:/temp/kept.png");
        ParamPtr ofNull(cloneable(*clone)->clone());
        EXPECT_EQ(ofNull->getString(0, 0.0), nullptr);
    }
}

// A parameter that counts the frees of its own objects: deleting it through any view must
// free the whole object, at the address that was allocated, exactly once.
class CountedParam final : public DefStringParam {
public:
    using DefStringParam::DefStringParam;
    static void* operator new(std::size_t size) {
        void* block = ::operator new(size);
        allocated = block;
        return block;
    }
    // A delete through a base view arrives here only by way of a virtual destructor, which also
    // supplies the address of the complete object.
    static void operator delete(void* block) {
        ++frees;
        freed = block;
        ::operator delete(block);
    }
    static inline void* allocated = nullptr;
    static inline void* freed = nullptr;
    static inline int frees = 0;
};

TEST(DefStringParam, DeletingThroughAnyViewFreesTheWholeObjectOnce) {
    enum class View { kParameter, kSettable, kCloneable };
    for (const View view : {View::kParameter, View::kSettable, View::kCloneable}) {
        CountedParam::frees = 0;
        auto* param = new CountedParam("name", "c:/temp/a.png", 1);
        switch (view) {
            case View::kParameter:
                delete static_cast<KivoPluginParameter*>(param);
                break;
            case View::kSettable:
                delete settable(*param);
                break;
            case View::kCloneable:
                delete cloneable(*param);
                break;
        }
        EXPECT_EQ(CountedParam::frees, 1) << "view " << static_cast<int>(view);
        // A view may lie at an offset inside the object, so the pointer given to delete can differ
        // from the one allocated. The freed address must be the allocated one all the same.
        EXPECT_EQ(CountedParam::freed, CountedParam::allocated)
            << "view " << static_cast<int>(view);
    }
}

}  // namespace
