// The fixture of the TexCustomBitmap host tests: a TexCustomBitmap made through the loaded
// plug-in's getLibDesc, on the kit's host doubles of a render, and the helpers its tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/identifiers.h"
#include "host/kivo_plugin.h"
#include "host/parameter_list.h"
#include "host/plugin_desc.h"
#include "host/texture_interfaces.h"
#include "tests/harness/event_log.h"
#include "tests/harness/plugin_library.h"
#include "tests/harness/recording_bitmap_buffer.h"
#include "tests/harness/test_attribute_source.h"
#include "tests/harness/test_plugin_host.h"
#include "tests/harness/test_renderer.h"
#include "tests/harness/test_shading_context.h"
#include "tests/harness/test_uvw_generator.h"

namespace bitmap_test {

using harness::BitmapBufferDesc;
using harness::BitmapBufferInstance;
using harness::EventLog;
using harness::SamplerCall;
using harness::TestAttributeSource;
using harness::TestRenderer;
using harness::TestShadingContext;
using harness::TestUvwGenerator;
using KivoUtils::AColor;
using KivoUtils::Vector;

inline constexpr int kThreads = 8;

// What the BitmapBuffer double answers at (u, v), and what the colour stage leaves of it
// with every common parameter at its default.
inline AColor bitmapAt(float u, float v) { return AColor{0.5f * u, 0.5f * u, 0.5f * u, v}; }

inline ::testing::AssertionResult sameColor(const AColor& actual, const AColor& expected) {
    if (actual.r == expected.r && actual.g == expected.g && actual.b == expected.b &&
        actual.alpha == expected.alpha) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.alpha
           << ") instead of (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.alpha << ")";
}

inline constexpr AColor kZero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr AColor kOne{1.0f, 1.0f, 1.0f, 1.0f};

// Events of one BitmapBuffer instance, in order.
inline std::vector<std::string> eventsOf(const EventLog& log, int id) {
    const std::string prefix = "bitmap" + std::to_string(id) + " ";
    std::vector<std::string> events;
    for (const std::string& event : log.events()) {
        if (event.rfind(prefix, 0) == 0) events.push_back(event.substr(prefix.size()));
    }
    return events;
}

// A TexCustomBitmap made through getLibDesc, with the test UVW generator on "uvwgen", and
// the host objects of a render with kThreads threads.
class TexCustomBitmapHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        PluginDesc* desc = library.findPluginDesc("TexCustomBitmap");
        ASSERT_NE(desc, nullptr);
        texture = std::make_unique<harness::ScopedInstance>(desc);
        ASSERT_NE(texture->get(), nullptr);
        tex = texture->find<KivoUtils::TextureInterface>(KivoUtils::EXT_TEXTURE);
        plugin = texture->plugin();
        ASSERT_NE(tex, nullptr);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(texture->params()->setPlugin("uvwgen", &uvwgen));
    }

    void TearDown() override {
        if (rendering) endRender();
    }

    void beginRender() {
        plugin->renderBegin(&renderer);
        plugin->frameBegin(&renderer);
        rendering = true;
    }

    void endRender() {
        plugin->frameEnd(&renderer);
        plugin->renderEnd(&renderer);
        rendering = false;
    }

    AColor colorAt(PluginBase* source, Vector uvw, int filtering = 0,
                   Vector duvw = {0.01f, 0.01f, 0.0f}) {
        TestShadingContext sc(&renderer, source, uvw, duvw);
        sc.filtering = filtering;
        return tex->evalColor(sc);
    }

    BitmapBufferInstance* instance(int id) const {
        std::vector<BitmapBufferInstance*> made = bitmapClass.created();
        return id >= 1 && id <= static_cast<int>(made.size()) ? made[id - 1] : nullptr;
    }

    // Declared first so that the plug-in stays loaded until every object it made is gone.
    harness::PluginLibrary library;
    EventLog log;
    BitmapBufferDesc bitmapClass{&log};
    TestRenderer renderer{kThreads, &bitmapClass, &log};
    TestUvwGenerator uvwgen{&log};
    TestAttributeSource wood{"wood.png"};
    std::unique_ptr<harness::ScopedInstance> texture;
    KivoUtils::TextureInterface* tex = nullptr;
    KivoUtils::KivoPluginInterface* plugin = nullptr;
    bool rendering = false;
};

}  // namespace bitmap_test
