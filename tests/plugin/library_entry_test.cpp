/*
 * Checks what the library hands a host before any instance exists: its library descriptor, the one
 * class descriptor reached by enumeration, and the interfaces that class claims to support. The
 * fixture loads the library and fetches the library descriptor, from which the enumeration tests
 * start.
 */
#include <gtest/gtest.h>

#include "host/identifiers.h"
#include "host/plugin_desc.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/test_plugin_host.h"

namespace {

using KivoUtils::PluginId;

// The fixture keeps the first descriptor pointer, which later calls are compared with.
class LibraryEntry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        lib = library.getLibDesc();
        ASSERT_NE(lib, nullptr);
    }

    harness::PluginLibrary library;
    PluginLibDesc* lib = nullptr;
};

TEST_F(LibraryEntry, AnswersTheSameDescriptorOnEveryCall) {
    EXPECT_EQ(library.getLibDesc(), lib);
    EXPECT_EQ(library.getLibDesc(), lib);
    EXPECT_STREQ(lib->getName(), "TexCustomBitmap");
    EXPECT_STREQ(lib->getDescription(), "Custom bitmap Texture plugin for Kivo");
}

TEST_F(LibraryEntry, HandsOverExactlyOnePluginDescriptor) {
    // Adds each descriptor it is handed to a list, so a second enumeration with the same collector
    // leaves two entries.
    harness::DescCollector collector;
    EXPECT_EQ(lib->enumPluginDescs(&collector), 1);
    ASSERT_EQ(collector.descs.size(), 1u);
    PluginDesc* desc = collector.descs[0];
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->getName(), "TexCustomBitmap");
    EXPECT_EQ(desc->getClassId(), 2010091501ull);
    // The identifier is 64 bits wide but its value fits the low half: 2010091501 is 0x77CF8FED,
    // which the interface table below lists as unsupported.
    EXPECT_EQ(desc->getClassId() >> 32, 0u);
    EXPECT_EQ(desc->reserved(), nullptr);

    // The descriptor is static: a second enumeration hands over the same object.
    EXPECT_EQ(lib->enumPluginDescs(&collector), 1);
    ASSERT_EQ(collector.descs.size(), 2u);
    EXPECT_EQ(collector.descs[1], desc);

    // The count is returned even with no callback to receive the descriptor.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), 1);

    // Neither descriptor has anything attached.
    EXPECT_EQ(lib->findInterface(KivoUtils::EXT_TEXTURE), nullptr);
    EXPECT_EQ(desc->findInterface(KivoUtils::EXT_KIVO_PLUGIN), nullptr);
}

TEST_F(LibraryEntry, SupportsTheTextureAndPluginInterfacesOnly) {
    PluginDesc* desc = library.findPluginDesc("TexCustomBitmap");
    ASSERT_NE(desc, nullptr);
    // The identifiers are written as numbers, so a changed constant in the headers could not hide
    // a changed answer.
    const struct {
        PluginId id;
        int supported;
    } cases[] = {
        {0x0000000077780002ull, 1},  // EXT_TEXTURE
        {0x000000007776FFFFull, 1},  // EXT_KIVO_PLUGIN
        {0x0000000177780002ull, 0},  // EXT_TEXTURE with a high bit set
        {0x000000017776FFFFull, 0},
        {0x000000007782F8E5ull, 0},  // EXT_TEXTURE_FLOAT
        {0x0000000077CFFFA6ull, 0},  // EXT_RTTEX
        {0x0000000077CF8FEDull, 0},  // the class identifier
        {0, 0},
    };
    for (const auto& c : cases) {
        // The answer must be exactly 1 or 0, as any other non-zero value fails.
        EXPECT_EQ(desc->supportsInterface(c.id), c.supported) << std::hex << "id 0x" << c.id;
    }
}

}  // namespace
