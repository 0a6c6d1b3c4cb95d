/*
 * Builds a small set of bitmaps with known contents and offers two ways to see them: rendered by
 * the host through a loaded plug-in, or read back through OpenImageIO alone for expected values.
 * Both ways get the bitmaps from bitmapFolder, whose first call writes them into a folder from
 * scratch, so a test need not set up anything first. The folder paths and decoded reference images
 * live in function-local statics and last for the whole process, while a render gets a session and
 * a log of its own.
 */
#include "tests/render/fixtures.h"

#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "render/engine/tsan_suppressions.h"
#include "render/scene/scene.h"

namespace fixtures {

namespace {

// Removes the process's scratch folder at exit.
struct ScratchRoot {
    // The process id keeps test processes that run at the same time out of each other's folders.
    ScratchRoot() : path(testing::TempDir() + "kivo_render_tests_" + std::to_string(getpid())) {}
    // The overload with an error code is used because an exception leaving a destructor at exit
    // would end the process.
    ~ScratchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::string path;
};

}  // namespace

std::string scratch(const std::string& name) {
    // Constructed on the first call and destroyed at normal process exit, which is what removes
    // the folder.
    static const ScratchRoot root;
    const std::string dir = name.empty() ? root.path : root.path + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::string bitmapFolder() {
    // The lambda runs once per process, under the lock the language puts on a static's
    // initialisation; later calls only copy the path.
    static const std::string folder = [] {
        // As the host does before its first read: OpenImageIO works on the calling thread.
        OIIO::attribute("threads", 1);
        const std::string dir = scratch("bitmaps");
        const float clear[4] = {0, 0, 0, 0};
        samples::Canvas pattern(16, 12, clear);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                float* p = pattern.at(x, y);
                // Red reaches 15 * 16 = 240 and green 11 * 21 = 231, so neither wraps: red alone
                // tells the column and green the row, which makes each texel unique. Blue does
                // wrap.
                p[0] = static_cast<float>((x * 16) % 256) / 255.0f;
                p[1] = static_cast<float>((y * 21) % 256) / 255.0f;
                p[2] = static_cast<float>(((x * 7 + y * 13) * 5) % 256) / 255.0f;
                p[3] = 1.0f;
            }
        }
        samples::write(pattern, dir + "/pattern.png", 3);
        samples::Canvas alpha(8, 8, clear);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                float* p = alpha.at(x, y);
                p[0] = static_cast<float>(x * 32) / 255.0f;
                p[1] = static_cast<float>(255 - y * 32) / 255.0f;
                p[2] = 1.0f;
                // Runs from 26 / 255 to (26 + 14 * 16) / 255 = 250 / 255, so alpha is neither 0
                // nor 1 at any texel.
                p[3] = static_cast<float>(26 + (x + y) * 16) / 255.0f;
            }
        }
        samples::write(alpha, dir + "/alpha.png", 4);
        samples::Canvas floats(8, 6, clear);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                float* p = floats.at(x, y);
                p[0] = 0.25f * x;
                p[1] = 3.0f - 0.5f * y;
                p[2] = 0.125f;
                p[3] = 0.5f;
                // OpenEXR holds colour premultiplied by alpha; halving is exact.
                for (int c = 0; c < 3; ++c) p[c] *= p[3];
            }
        }
        // Written directly, as the values are premultiplied already.
        OIIO::ImageBuf exr = floats.image(4);
        if (!exr.write(dir + "/float.exr", OIIO::TypeDesc::FLOAT)) {
            ADD_FAILURE() << "cannot write " << dir << "/float.exr: " << exr.geterror();
        }
        return dir;
    }();
    return folder;
}

const OIIO::ImageBuf& reference(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, OIIO::ImageBuf> images;
    // Held while the file is read too, so threads asking for the same name decode it once. The
    // returned reference stays good after unlocking, because a std::map does not move its elements
    // when others are inserted.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = images.find(name);
    if (found != images.end()) return found->second;
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    OIIO::ImageBuf image(bitmapFolder() + "/" + name, 0, 0, nullptr, &config);
    // Forces the pixels into memory as floats, so the in-place conversions below do not round to 8
    // bits.
    image.read(0, 0, true, OIIO::TypeDesc::FLOAT);
    // The host holds colour straight: OpenEXR's premultiplied colour is divided by alpha.
    if (image.file_format_name() == "openexr") {
        // At x = 2 float.exr stores red 0.25 with alpha 0.5, which becomes 0.5 here.
        OIIO::ImageBufAlgo::unpremult(image, image);
    }
    // The test bitmaps name their space ("sRGB" for PNG, "Linear" for OpenEXR); the colours
    // are straight now, so they are converted as they are.
    const std::string space = image.spec().get_string_attribute("oiio:ColorSpace");
    OIIO::ImageBufAlgo::colorconvert(image, image, space, "linear", /*unpremult=*/false);
    return images.emplace(name, std::move(image)).first->second;
}

KivoUtils::AColor referenceSample(const std::string& name, double u, double v,
                                  OIIO::ImageBuf::WrapMode wrap) {
    const OIIO::ImageBuf& image = reference(name);
    float px[4] = {0, 0, 0, 1};
    // Image rows run down from the top, texture v up from the bottom.
    image.interppixel_NDC(static_cast<float>(u), static_cast<float>(1.0 - v), px, wrap);
    if (image.nchannels() == 3) px[3] = 1.0f;
    return KivoUtils::AColor{px[0], px[1], px[2], px[3]};
}

Rendered render(const std::string& sceneJson, const refhost::RenderOverrides& overrides) {
    refhost::MessageLog log(nullptr);
    Rendered out;
    {
        // Given the log declared outside this block, so the log outlives the session and is copied
        // only after the session has ended.
        refhost::RenderSession session(log);
        session.loadPlugin(KIVO_PLUGIN_PATH);
        refhost::SceneDescription scene = refhost::parseScene(sceneJson, "test scene", "");
        refhost::RenderOverrides o = overrides;
        if (o.textureFolder.empty()) o.textureFolder = bitmapFolder();
        out.summary = session.render(
            scene, o, [&](int, int, const refhost::FrameImage& image, const refhost::RenderStats&) {
                // Copies the image, so the frames stay usable after the session is gone.
                out.frames.push_back(image);
            });
    }
    out.messages = log.messages();
    return out;
}

float maxDifference(const refhost::FrameImage& a, const refhost::FrameImage& b) {
    // Larger than any tolerance a test would use, so images of different sizes fail the comparison
    // instead of being read out of bounds.
    if (a.rgba.size() != b.rgba.size()) return 1e30f;
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        worst = std::max(worst, std::fabs(a.rgba[i] - b.rgba[i]));
    }
    return worst;
}

}  // namespace fixtures
