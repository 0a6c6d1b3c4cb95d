// Several copies of the plug-in in one process, as a renderer that loads many plug-ins (or the
// same one under several names) has them: each loads, whatever the others took of the
// process's thread-local storage, and each renders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/texture_interfaces.h"
#include "tests/harness/event_log.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/recording_bitmap_buffer.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_plugin_host.h"
#include "tests/harness/test_renderer.h"
#include "tests/harness/test_shading_context.h"
#include "tests/harness/test_uvw_generator.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 6;

// Loading and rendering are separate loops, so that all six copies are in the process before the
// first one renders.
TEST(LibraryCopies, SixCopiesLoadIntoOneProcessAndEachRenders) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("kivo_copies_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<std::unique_ptr<harness::PluginLibrary>> copies;
    for (int copy = 1; copy <= kCopies; ++copy) {
        // The dynamic loader answers a file it already holds with the same handle, so each copy
        // needs a file of its own to get its own static data.
        const fs::path path = folder / ("kivo_TexCustomBitmap_copy" + std::to_string(copy) + ".so");
        fs::copy_file(KIVO_PLUGIN_PATH, path, fs::copy_options::overwrite_existing);
        copies.push_back(std::make_unique<harness::PluginLibrary>(path.string()));
        ASSERT_TRUE(copies.back()->ok()) << "copy " << copy << ": " << copies.back()->error();
    }
    EXPECT_NE(copies[0]->getLibDesc(), copies[kCopies - 1]->getLibDesc()) << "distinct copies";

    harness::EventLog log;
    // One bitmap class and one renderer serve all copies, so the counts after the loop are sums
    // over them.
    harness::BitmapBufferDesc bitmapClass{&log};
    harness::TestRenderer renderer{2, &bitmapClass, &log};
    harness::TestUvwGenerator uvwgen{&log};
    harness::TestAttributeSource wood{"wood.png"};
    for (int copy = 0; copy < kCopies; ++copy) {
        SCOPED_TRACE("copy " + std::to_string(copy + 1));
        PluginDesc* desc = copies[copy]->findPluginDesc("TexCustomBitmap");
        ASSERT_NE(desc, nullptr);
        harness::ScopedInstance texture(desc);
        ASSERT_NE(texture.get(), nullptr);
        ASSERT_TRUE(texture.params()->setPlugin("uvwgen", &uvwgen));
        auto* tex = texture.find<KivoUtils::TextureInterface>(KivoUtils::EXT_TEXTURE);
        texture.plugin()->renderBegin(&renderer);
        texture.plugin()->frameBegin(&renderer);
        harness::TestShadingContext sc(&renderer, &wood, {0.5f, 0.25f, 0.0f});
        const KivoUtils::AColor c = tex->evalColor(sc);
        texture.plugin()->frameEnd(&renderer);
        texture.plugin()->renderEnd(&renderer);
        EXPECT_EQ(c.r, 0.25f);  // the bitmap double's colour at u = 0.5 is 0.5 u
        // Alpha follows v, which is 0.25 here; it equals the red, 0.5 * 0.5, only because of the
        // point chosen.
        EXPECT_EQ(c.alpha, 0.25f);
    }
    // The single colour query of each copy binds one bitmap, and every instance has ended its
    // render and gone out of scope by now, so none may be left alive.
    EXPECT_EQ(bitmapClass.createdCount(), kCopies);
    EXPECT_EQ(bitmapClass.aliveCount(), 0);
    // The libraries go before their files, and after the loop's instances, which run their code.
    copies.clear();
    fs::remove_all(folder);
}

}  // namespace
