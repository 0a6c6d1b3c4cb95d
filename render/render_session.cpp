/*
 * Carries a render from loaded plug-ins to finished frames. Libraries are loaded against the
 * session's class table, which already holds the bitmap buffer; render then merges the scene with
 * the overrides and takes each frame through apply, begin, render and end before the sink gets the
 * image. Begin and end calls stay paired when rendering a frame throws.
 */
#include "render/render_session.h"

#include <thread>

#include "render/host_error.h"
#include "render/renderer.h"
#include "render/scene_setup.h"

namespace refhost {

namespace {

// Brackets a render: render end runs however the frames end.
class RenderGuard {
public:
    // If renderBegin throws, the guard was never built and renderEnd is not called.
    RenderGuard(SceneSetup& setup, KivoUtils::KivoRenderer& renderer)
        : setup(setup), renderer(renderer) {
        setup.renderBegin(&renderer);
    }
    ~RenderGuard() { setup.renderEnd(&renderer); }
    RenderGuard(const RenderGuard&) = delete;
    RenderGuard& operator=(const RenderGuard&) = delete;

private:
    SceneSetup& setup;
    KivoUtils::KivoRenderer& renderer;
};

}  // namespace

RenderSession::RenderSession(MessageLog& log) : log(log) {
    std::string error;
    if (!table.add(&bitmapBuffer, &error)) throw HostError(error);
}

RenderSession::~RenderSession() {
    // The libraries were loaded against the table, so they go while it and the buffer's entry
    // still exist.
    libraries.clear();
    table.remove(&bitmapBuffer);
}

void RenderSession::loadPlugin(const std::string& path) {
    libraries.push_back(std::make_unique<PluginLibrary>(path, table));
}

RenderSummary RenderSession::render(const SceneDescription& scene, const RenderOverrides& overrides,
                                    const FrameSink& sink, const Progress& progress) {
    RenderSummary summary;
    summary.frames = overrides.frames > 0 ? overrides.frames : scene.frames;
    summary.threads = overrides.threads >= 0 ? overrides.threads : scene.threads;
    if (summary.threads == 0) {
        // hardware_concurrency may return 0 when the count is unknown; one thread is then used.
        summary.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    paths.setTextureFolder(overrides.textureFolder.empty() ? scene.textureFolder
                                                           : overrides.textureFolder);
    store.setColorSpaceRules(scene.textureSpaces);

    Renderer renderer(summary.threads, &log, &table);
    SceneSetup setup(scene, table);
    FrameSettings settings;
    settings.width = scene.width;
    settings.height = scene.height;
    settings.samples = scene.samples;
    settings.bucket = scene.bucket;
    settings.filtering = scene.filtering;
    settings.background = scene.background;

    RenderThreads threads(summary.threads);
    // Declared after threads, setup and renderer, so it is destroyed first and render end finds
    // all three alive.
    RenderGuard guard(setup, renderer);
    // One image serves all frames, so a sink must copy what it wants to keep.
    FrameImage image;
    for (int f = 0; f < summary.frames; ++f) {
        setup.applyFrame(f, summary.frames);
        setup.frameBegin(&renderer);
        std::function<void(int, int)> bucketProgress;
        if (progress) {
            bucketProgress = [&](int done, int total) {
                progress(f + 1, summary.frames, done, total);
            };
        }
        RenderStats stats;
        try {
            stats =
                renderFrame(threads, renderer, settings, setup.objects(), image, bucketProgress);
        } catch (...) {
            // Ends the frame before the exception reaches the guard, which keeps frame end ahead
            // of render end.
            setup.frameEnd(&renderer);
            throw;
        }
        setup.frameEnd(&renderer);
        summary.stats.add(stats);
        if (sink) sink(f + 1, summary.frames, image, stats);
    }
    return summary;
}

}  // namespace refhost
