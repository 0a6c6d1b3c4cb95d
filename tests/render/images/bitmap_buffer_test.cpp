// The host's "BitmapBuffer" plug-in as the texture drives it: created through the class table,
// its "file" value handed over as a parameter value, render and frame begin, lookups through
// the sampler interface; and the folder that "c:/temp/" stands for.
#include "render/images/bitmap_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "host/bitmap_sampler.h"
#include "host/parameter_values.h"
#include "render/engine/class_registry.h"
#include "render/engine/message_log.h"
#include "render/engine/renderer.h"
#include "tests/render/fixtures.h"

namespace {

using KivoUtils::AColor;

// The match is exact in all four channels, with no tolerance, so a sample that was blended or
// scaled on its way out would not count as the missing colour.
bool isMissingColor(const AColor& c) {
    const AColor& m = refhost::kMissingBitmapColor;
    return c.r == m.r && c.g == m.g && c.b == m.b && c.alpha == m.alpha;
}

// A text value as a plug-in hands one to setParameter.
class TextValue final : public KivoUtils::KivoPluginParameter {
public:
    // The name is kept as a bare pointer and must outlive this object, as the string literals
    // passed here do. The text is owned, so the pointer that getString returns is good only while
    // this object lives and its text is unchanged.
    TextValue(const char* name, std::string text) : name(name), text(std::move(text)) {}
    const char* getName() override { return name; }
    const char* getString(int, double) override { return text.c_str(); }
    int getType(int, double) override { return kStringType; }

private:
    const char* name;
    std::string text;
};

class BitmapBufferTest : public testing::Test {
protected:
    // The class is registered in the body, once every member exists. The destructor takes it out
    // again while both the table and the class are still alive.
    BitmapBufferTest() : renderer(2, &log, &classes) {
        paths.setTextureFolder(fixtures::bitmapFolder());
        classes.add(&bitmapClass);
    }
    ~BitmapBufferTest() override { classes.remove(&bitmapClass); }

    // Finds the class by name and creates an instance the way the texture does.
    KivoUtils::KivoPlugin* create(const std::string& file) {
        // The registry is reached through the renderer's interface lookup, not through the classes
        // member, so this path is tested too. The cast has to match the id asked for.
        auto* access = static_cast<KivoUtils::ClassRegistryAccess*>(
            renderer.findInterface(KivoUtils::kClassRegistryAccessId));
        PluginDesc* desc = access->getClassRegistry()->findPluginDesc("BitmapBuffer");
        EXPECT_TRUE(desc);
        auto* plugin = static_cast<KivoUtils::KivoPlugin*>(desc->newPlugin(nullptr));
        // This value is destroyed when create returns, before any renderBegin, so the tests rely
        // on the plug-in needing nothing from the object after setParameter.
        TextValue value("file", file);
        EXPECT_EQ(static_cast<KivoUtils::KivoPluginInterface*>(plugin)->setParameter(&value), 1);
        return plugin;
    }
    static KivoUtils::KivoPluginInterface* lifecycle(KivoUtils::KivoPlugin* p) { return p; }
    static KivoUtils::BitmapSampler* sampler(KivoUtils::KivoPlugin* p) {
        return static_cast<KivoUtils::BitmapSampler*>(
            p->findInterface(KivoUtils::kBitmapSamplerId));
    }
    static AColor point(KivoUtils::BitmapSampler* s, float u, float v) {
        AColor c{};
        const float uv[2] = {u, v};
        s->lookupColor(&c, uv, 1);
        return c;
    }
    // Deletion goes through the plug-in's own descriptor, the counterpart of newPlugin. Pointers
    // got from lifecycle or sampler must not be used afterwards.
    void destroy(KivoUtils::KivoPlugin* p) { p->getPluginDesc()->deletePlugin(p); }
    // Counts messages, not occurrences: each comparison adds 0 or 1, so a message holding the part
    // twice still counts once.
    int messagesWith(const std::string& part) const {
        int n = 0;
        for (const std::string& m : log.messages()) n += m.find(part) != std::string::npos;
        return n;
    }

    // The order of these members matters: the renderer is given the addresses of log and classes,
    // and bitmapClass is built from store and paths, so those come first and are destroyed last.
    refhost::MessageLog log{nullptr};
    refhost::ClassTable classes;
    refhost::ImageStore store;
    refhost::TexturePaths paths;
    refhost::BitmapBufferClass bitmapClass{store, paths};
    refhost::Renderer renderer;
};

TEST_F(BitmapBufferTest, SamplesTheFileOfItsFileValueFromRenderBegin) {
    KivoUtils::KivoPlugin* buffer = create("c:/temp/pattern.png");
    KivoUtils::BitmapSampler* s = sampler(buffer);
    ASSERT_TRUE(s);
    lifecycle(buffer)->renderBegin(&renderer);
    lifecycle(buffer)->frameBegin(&renderer);
    int w = 0, h = 0;
    s->getSize(&w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 12);
    const AColor want =
        fixtures::referenceSample("pattern.png", 0.3, 0.8, OIIO::ImageBuf::WrapPeriodic);
    const AColor got = point(s, 0.3f, 0.8f);
    EXPECT_NEAR(got.r, want.r, 2e-5f);
    EXPECT_NEAR(got.b, want.b, 2e-5f);
    EXPECT_TRUE(log.messages().empty());

    // A changed value is taken at the next frame begin; render end lets the bitmap go.
    TextValue other("file", "c:/temp/float.exr");
    lifecycle(buffer)->setParameter(&other);
    lifecycle(buffer)->frameBegin(&renderer);
    // u = 0.5 / 8 = 0.0625 and v = 1 - 0.5 / 6, about 0.917, is a texel centre on an 8 x 6 grid,
    // where interpolation gives neighbours no weight. The expected 3.0 also shows that values
    // above 1 are not clamped.
    EXPECT_FLOAT_EQ(point(s, 0.5f / 8, 1.0f - 0.5f / 6).g, 3.0f);
    lifecycle(buffer)->renderEnd(&renderer);
    // The sampler is still valid here, as the instance lives until destroy; only its bitmap is
    // gone, which shows as width 0.
    s->getSize(&w, &h);
    EXPECT_EQ(w, 0);
    destroy(buffer);
}

TEST_F(BitmapBufferTest, AMissingFileSamplesMagentaAndIsReportedOnce) {
    // Two instances on the same missing file, each through two frames.
    KivoUtils::KivoPlugin* a = create("c:/temp/no_such.png");
    KivoUtils::KivoPlugin* b = create("c:/temp/no_such.png");
    for (KivoUtils::KivoPlugin* p : {a, b}) {
        lifecycle(p)->renderBegin(&renderer);
        lifecycle(p)->frameBegin(&renderer);
        // The second frame begin would add another message if the failure were reported per frame.
        lifecycle(p)->frameBegin(&renderer);
        const AColor c = point(sampler(p), 0.5f, 0.5f);
        EXPECT_TRUE(isMissingColor(c));
        AColor f{};
        const float uv[2] = {0.5f, 0.5f}, duv[2] = {0.1f, 0.1f};
        sampler(p)->lookupColorFiltered(&f, uv, duv, 0);
        EXPECT_TRUE(isMissingColor(f));
    }
    // The path as given and the path it resolves to must each occur in exactly one message,
    // although two instances went through four frame begins.
    EXPECT_EQ(messagesWith("cannot read \"c:/temp/no_such.png\""), 1);
    EXPECT_EQ(messagesWith(fixtures::bitmapFolder() + "/no_such.png"), 1);
    // Both instances end only now, so the first was still in its render when the second met the
    // same missing file.
    for (KivoUtils::KivoPlugin* p : {a, b}) {
        lifecycle(p)->renderEnd(&renderer);
        destroy(p);
    }
}

TEST_F(BitmapBufferTest, WithoutAFileValueItSamplesMagenta) {
    // Made directly from the class because create always sets a "file" value. No frameBegin
    // follows: renderBegin alone must report the lack and leave the sampler usable.
    auto* buffer = static_cast<KivoUtils::KivoPlugin*>(bitmapClass.newPlugin(nullptr));
    lifecycle(buffer)->renderBegin(&renderer);
    const AColor c = point(sampler(buffer), 0.5f, 0.5f);
    EXPECT_TRUE(isMissingColor(c));
    EXPECT_EQ(messagesWith("no \"file\" value"), 1);
    lifecycle(buffer)->renderEnd(&renderer);
    destroy(buffer);
}

TEST(TexturePaths, ThePluginFolderStandsForTheTextureFolder) {
    refhost::TexturePaths paths;
    paths.setTextureFolder("/data/tex");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:/temp/wood.png", "/data/tex/wood.png"},
        {"C:\\TEMP\\wood.png", "/data/tex/wood.png"},
        {"c:/Temp/sub/wood.png", "/data/tex/sub/wood.png"},
        {"c:/temp/", "/data/tex/"},
        {"relative/wood.png", "/data/tex/relative/wood.png"},
        {"/abs/wood.png", "/abs/wood.png"},
        {"c:/tempo/wood.png", "/data/tex/c:/tempo/wood.png"},
    };
    // The prefix matches in any case and with either slash, but only as a whole folder name:
    // "c:/tempo/" is no match, so that path is treated as relative and appended whole. A path
    // starting with a slash stays as it is.
    for (const auto& c : cases) EXPECT_EQ(paths.resolve(c.in), c.out) << c.in;
    // A later call replaces the folder. The result must then have no slash in front, which would
    // turn it into an absolute path.
    paths.setTextureFolder("");
    EXPECT_EQ(paths.resolve("c:/temp/wood.png"), "wood.png");
}

}  // namespace
