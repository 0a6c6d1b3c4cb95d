// Reading a scene's bitmaps ahead of its first bucket: which names are read, and that a file
// read ahead is neither read again nor reported or counted apart from the binding that asks
// for it.
#include "render/images/bitmap_prefetch.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/engine/message_log.h"
#include "render/scene/attribute_source.h"
#include "tests/render/fixtures.h"

namespace {

TEST(BitmapPrefetch, NamesOnlyBitmapsThatATextureBindsInsideTheFolder) {
    const struct {
        const char* bmpname;  // null: no attribute
        bool textured;
        bool named;
    } cases[] = {
        {"a.png", true, true},
        {"sub/b.png", true, true},
        {"sub\\c.png", true, true},
        {"..png", true, true},
        {"a..b.png", true, true},
        {"a.png", true, false},  // a second object naming it again
        {"constant.png", false, false},
        {nullptr, true, false},
        {"", true, false},
        {"..", true, false},
        {"../x.png", true, false},
        {"sub/../x.png", true, false},
        {"sub\\..\\x.png", true, false},
        {"sub/..", true, false},
        {"/etc/x.png", true, false},
        {"\\x.png", true, false},
        {"c:x.png", true, false},
        {"x.png:stream", true, false},
    };
    std::vector<std::unique_ptr<refhost::AttributeSource>> sources;
    std::vector<refhost::RenderObject> objects;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        sources.push_back(std::make_unique<refhost::AttributeSource>());
        if (c.bmpname) sources.back()->setString("bmpname", c.bmpname);
        refhost::RenderObject o;
        o.attributes = sources.back().get();
        o.colorTexture = c.textured ? 0 : -1;
        objects.push_back(o);
        if (c.named) expected.emplace_back(c.bmpname);
    }
    // An object whose alpha alone comes from a texture is shaded by it too.
    sources.push_back(std::make_unique<refhost::AttributeSource>());
    sources.back()->setString("bmpname", "alpha_only.png");
    refhost::RenderObject alphaOnly;
    alphaOnly.attributes = sources.back().get();
    alphaOnly.alphaTexture = 1;
    objects.push_back(alphaOnly);
    expected.emplace_back("alpha_only.png");

    EXPECT_EQ(refhost::prefetchNames(objects), expected);
}

TEST(BitmapPrefetch, AFileReadAheadIsReadOnceAndReportedByItsFirstRequestAlone) {
    namespace fs = std::filesystem;
    const std::string folder = fixtures::scratch("prefetch");
    for (const char* name : {"pattern.png", "alpha.png"}) {
        fs::copy_file(fixtures::bitmapFolder() + "/" + name, folder + "/" + name,
                      fs::copy_options::overwrite_existing);
    }
    refhost::TexturePaths paths;
    paths.setTextureFolder(folder);
    refhost::ImageStore store;
    refhost::MessageLog log{nullptr};
    refhost::RenderThreads threads(3);
    refhost::BitmapReadAhead readAhead(store, paths, {"pattern.png", "absent.png", "alpha.png"}, 3);
    const std::function<void(int)> job = [&](int) { readAhead.run(); };
    threads.start(job);
    threads.wait();
    EXPECT_TRUE(log.messages().empty());

    // Gone from the folder, the files read ahead are still served: the bindings read nothing.
    fs::remove(folder + "/pattern.png");
    fs::remove(folder + "/alpha.png");
    for (const char* name : {"c:/temp/pattern.png", "c:/temp/alpha.png"}) {
        EXPECT_NE(store.acquire(paths.resolve(name), name, &log), nullptr) << name;
    }
    EXPECT_TRUE(log.messages().empty());
    const std::string absent = "c:/temp/absent.png";
    for (int request = 0; request < 2; ++request) {
        EXPECT_EQ(store.acquire(paths.resolve(absent), absent, &log), nullptr);
    }
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("cannot read \"c:/temp/absent.png\""), std::string::npos)
        << log.messages()[0];
}

// The reads start with the file largest decoded, whatever its size on disk: a flat bitmap of
// many pixels compresses to fewer bytes than a noisy one of few, and a missing file, whose
// header cannot be read, comes last.
TEST(BitmapPrefetch, ReadsTheLargestDecodedBitmapFirst) {
    const std::string folder = fixtures::scratch("prefetch_order");
    const struct {
        const char* name;
        int size;
        int channels;
        OIIO::TypeDesc::BASETYPE type;
        bool noise;
    } files[] = {
        {"noisy_small.png", 24, 4, OIIO::TypeDesc::UINT8, true},   // 2,304 bytes decoded
        {"flat_large.png", 160, 3, OIIO::TypeDesc::UINT8, false},  // 76,800
        {"flat_wide.exr", 64, 4, OIIO::TypeDesc::HALF, false},     // 32,768
        {"grey.png", 100, 1, OIIO::TypeDesc::UINT16, true},        // 20,000
    };
    for (const auto& f : files) {
        OIIO::ImageBuf image(OIIO::ImageSpec(f.size, f.size, f.channels, f.type));
        const float grey[4] = {0.5f, 0.25f, 0.75f, 1.0f};
        if (f.noise) {
            OIIO::ImageBufAlgo::noise(image, "uniform", 0.0f, 1.0f, false, 7);
        } else {
            OIIO::ImageBufAlgo::fill(image, OIIO::cspan<float>(grey, f.channels));
        }
        ASSERT_TRUE(image.write(folder + "/" + f.name)) << f.name;
    }
    ASSERT_LT(std::filesystem::file_size(folder + "/flat_large.png"),
              std::filesystem::file_size(folder + "/noisy_small.png"));

    std::mutex mutex;
    std::vector<std::string> order;
    refhost::ImageStore store([&](const std::string& path, const std::string& space,
                                  std::string* error, std::string* note,
                                  const refhost::LoadOptions& options) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(std::filesystem::path(path).filename().string());
        }
        return refhost::MipImage::read(path, space, error, note, options);
    });
    refhost::TexturePaths paths;
    paths.setTextureFolder(folder);
    refhost::BitmapReadAhead readAhead(
        store, paths,
        {"noisy_small.png", "absent.png", "grey.png", "flat_large.png", "flat_wide.exr"}, 1);
    readAhead.run();
    const std::vector<std::string> expected = {"flat_large.png", "flat_wide.exr", "grey.png",
                                               "noisy_small.png", "absent.png"};
    EXPECT_EQ(order, expected);
}

}  // namespace
