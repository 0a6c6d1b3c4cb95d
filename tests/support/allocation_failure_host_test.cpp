// The allocation failure through the plug-in boundary: a name that the exhausted heap cannot
// copy inside the plug-in gives the plug-in's four debugger lines and a char * failure text
// that the host catches.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/identifiers.h"
#include "host/plugin_base.h"
#include "host/plugin_desc.h"
#include "tests/harness/plugin_library.h"
#include "tests/support/debug_capture.h"
#include "tests/support/heap_exhaustion.h"

namespace {

using supporttest::DebugCapture;
using supporttest::HeapExhaustion;

#if defined(_WIN32)
// mingw's libstdc++ creates the lock of its emergency exception pool with malloc when the
// pool is first used, and with nothing left that first throw recurses until the stack
// overflows. A spare block is left for the throw, and the name needs more than it is (Wine's
// heap serves a small block only from freed blocks of its own size class).
constexpr std::size_t kToolchainSpare = 64 * 1024;
constexpr std::size_t kNameLength = 2 * kToolchainSpare;
#else
constexpr std::size_t kToolchainSpare = 0;
constexpr std::size_t kNameLength = 3;
#endif

TEST(AllocationFailureThroughThePlugin, TheHostCatchesTheTextAfterTheFourLines) {
    if (HeapExhaustion::unavailable()) {
        GTEST_SKIP() << "a sanitizer's allocator does not survive an exhausted address space";
    }
    harness::PluginLibrary library;
    ASSERT_TRUE(library.ok()) << library.error();
    PluginDesc* desc = library.findPluginDesc("TexCustomBitmap");
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->getClassId(), KivoUtils::kTexCustomBitmapClassId);
    PluginBase* instance = desc->newPlugin(nullptr);
    ASSERT_NE(instance, nullptr);
    // The plug-in chain starts PluginBase <- Plugin, so the instance is its Plugin part.
    auto* plugin = static_cast<Plugin*>(instance);
    plugin->setPluginName("before");

    const std::string name(kNameLength, 'n');
    static char raised[512];
    bool caught = false;
    bool exhausted = false;
    std::vector<std::string> lines;
    {
        DebugCapture capture;
        {
            HeapExhaustion heap(kToolchainSpare);
            exhausted = heap.exhausted();
            try {
                plugin->setPluginName(name.c_str());
            } catch (char* text) {
                std::strncpy(raised, text, sizeof raised - 1);
                caught = true;
            }
        }
        lines = capture.lines();
    }
    desc->deletePlugin(instance);

    ASSERT_TRUE(exhausted);
    ASSERT_TRUE(caught) << "the plug-in copied the name: the heap was not exhausted";
    const std::string requested = std::to_string(kNameLength + 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[operator new] failed (size is " + requested + ")\n");
    EXPECT_EQ(lines[1], "[getFreeHeapMemory] Getting free heap memory.\n");
    EXPECT_EQ(lines[2], "[getFreeHeapMemory] heapstatus=-5\n");
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex("\\[getFreeHeapMemory\\] Number of blocks visited: [1-9][0-9]*\n")))
        << lines[3];
    EXPECT_TRUE(std::regex_match(
        std::string(raised),
        std::regex("Memory allocation failure; " + requested +
                   " bytes requested; [0-9]+ bytes already in heap; [0-9]+ bytes free heap "
                   "space\\.")))
        << raised;
}

}  // namespace
