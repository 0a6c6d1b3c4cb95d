/*
 * Checks the list of attached interfaces that a PluginBase keeps: lookup by identifier, removal,
 * and the notices sent when the object is destroyed. Lookup and removal work from the newest
 * attachment, while the notices run from the oldest. The interfaces and their owners are declared
 * outside the block that holds the object, where notices are expected, so they are still alive
 * when its destructor calls them.
 */
#include "host/plugin_base.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/identifiers.h"

namespace {

using KivoUtils::PluginId;

// Records the interfaces it is told are released, in order.
class RecordingOwner : public PluginBase {
public:
    void interfaceReleased(PluginInterface* iface) override { released.push_back(iface); }
    std::vector<PluginInterface*> released;
};

// An interface with a chosen identifier and owner.
class TestInterface : public PluginInterface {
public:
    explicit TestInterface(PluginId id, PluginBase* owner = nullptr) : id(id), owner(owner) {}
    PluginId interfaceId() override { return id; }
    PluginBase* ownerPlugin() override { return owner; }

    PluginId id;
    PluginBase* owner;
};

TEST(AttachedInterfaces, FindAnswersTheMostRecentMatchComparingAll64Bits) {
    PluginBase object;
    TestInterface older(KivoUtils::EXT_TEXTURE);
    TestInterface newer(KivoUtils::EXT_TEXTURE);
    // Equals EXT_TEXTURE in the low 32 bits only. It is attached last, so a 32-bit comparison
    // would find it in place of newer.
    TestInterface wide(0x0000000177780002ull);
    EXPECT_EQ(object.findInterface(KivoUtils::EXT_TEXTURE), nullptr);

    EXPECT_EQ(object.attachInterface(&older, 0), 1);
    EXPECT_EQ(object.attachInterface(nullptr, 1), 1);  // a node without interface is skipped
    EXPECT_EQ(object.attachInterface(&newer, 0), 1);
    EXPECT_EQ(object.attachInterface(&wide, 0), 1);

    EXPECT_EQ(object.findInterface(KivoUtils::EXT_TEXTURE), &newer);
    EXPECT_EQ(object.findInterface(0x0000000177780002ull), &wide);
    EXPECT_EQ(object.findInterface(KivoUtils::EXT_TEXTURE_FLOAT), nullptr);

    EXPECT_EQ(object.detachInterface(&newer), 1);
    // Detaching newer uncovers older, which stayed in the list behind it.
    EXPECT_EQ(object.findInterface(KivoUtils::EXT_TEXTURE), &older);
    EXPECT_EQ(object.detachInterface(&wide), 1);
    EXPECT_EQ(object.findInterface(0x0000000177780002ull), nullptr);
}

// The interplay of duplicate attachments with detach order: the flags tell the two nodes of one
// interface apart, since only the flagged node notifies at destruction.
TEST(AttachedInterfaces, DetachRemovesTheMostRecentOfDuplicateNodes) {
    RecordingOwner owner;
    TestInterface iface(KivoUtils::EXT_RTTEX, &owner);
    {
        PluginBase object;
        ASSERT_EQ(object.attachInterface(&iface, 1), 1);
        ASSERT_EQ(object.attachInterface(&iface, 0), 1);
        EXPECT_EQ(object.detachInterface(&iface), 1);  // the unflagged, newer node
        EXPECT_EQ(object.findInterface(KivoUtils::EXT_RTTEX), &iface);
    }
    // One entry proves which node was detached: had the flagged, older one gone, nothing would
    // have been released here.
    EXPECT_EQ(owner.released, std::vector<PluginInterface*>{&iface});

    PluginBase object;
    ASSERT_EQ(object.attachInterface(&iface, 0), 1);
    ASSERT_EQ(object.attachInterface(&iface, 0), 1);
    EXPECT_EQ(object.detachInterface(&iface), 1);
    EXPECT_EQ(object.detachInterface(&iface), 1);
    // Each detach takes one node, so two attachments allow two removals and the third finds
    // nothing and answers 0.
    EXPECT_EQ(object.detachInterface(&iface), 0);
    EXPECT_EQ(object.findInterface(KivoUtils::EXT_RTTEX), nullptr);
}

TEST(AttachedInterfaces, DestructionNotifiesFlaggedInterfacesOldestFirst) {
    RecordingOwner owner;
    PluginBase plainOwner;  // PluginBase's own interfaceReleased does nothing
    TestInterface first(1, &owner), unflagged(2, &owner), second(3, &owner), third(4, &owner);
    TestInterface ownerless(5, nullptr), plain(6, &plainOwner);
    {
        PluginBase object;
        object.attachInterface(&first, 1);
        object.attachInterface(&unflagged, 0);
        object.attachInterface(&ownerless, 1);
        // The flag counts as set when it is nonzero: -1 here and 2 below must notify just as 1
        // does.
        object.attachInterface(&second, -1);
        object.attachInterface(&plain, 1);
        object.attachInterface(nullptr, 1);
        object.attachInterface(&third, 2);
        EXPECT_TRUE(owner.released.empty());
    }
    // Of seven attachments three reach this owner. The others drop out because the flag is 0, the
    // interface has no owner, the owner is a different object, or the node holds no interface.
    EXPECT_EQ(owner.released, (std::vector<PluginInterface*>{&first, &second, &third}));
}

}  // namespace
