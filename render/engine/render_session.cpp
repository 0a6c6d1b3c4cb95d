/*
 * Renders the chosen frames of a scene and hands each image to a sink. render settles the frame
 * range and thread count, configures the bitmap store and paths, then builds a SceneSetup whose
 * calls it keeps nested: renderBegin and renderEnd around the whole run, frameBegin and frameEnd
 * around each frame. The class table, bitmap store and frame buffer belong to the session and
 * carry over from one render to the next, while the renderer, scene setup and threads are made
 * anew for each.
 */
#include "render/engine/render_session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "render/engine/host_error.h"
#include "render/engine/ray_shader.h"
#include "render/engine/renderer.h"
#include "render/geometry/camera.h"
#include "render/images/bitmap_limits.h"
#include "render/images/bitmap_prefetch.h"
#include "render/scene/scene_setup.h"

namespace refhost {

namespace {

// Brackets a render: render end runs however the frames end.
class RenderGuard {
public:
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

// The light of a scene with a camera as its rays see it.
TracedView tracedView(const SceneSetup& setup, const PerspectiveCamera* camera) {
    TracedView view;
    view.scene = setup.rayScene();
    view.camera = camera;
    const LightingDesc& l = setup.lighting();
    view.lit = l.lit;
    // TracedView wants length 1: the shading takes its dot product with the normal as the cosine.
    view.toSun = normalized(l.sunDirection);
    view.sun = l.sunColor;
    view.sky = l.skyColor;
    view.shadows = l.shadows;
    return view;
}

}  // namespace

RenderSession::RenderSession(MessageLog& log) : log(log) {
    std::string error;
    if (!table.add(&bitmapBuffer, &error)) throw HostError(error);
}

RenderSession::~RenderSession() {
    // Each library takes its descriptors out of table as it goes, so this comes while table is
    // whole; bitmapBuffer is destroyed before table and has to leave it first.
    libraries.clear();
    table.remove(&bitmapBuffer);
}

void RenderSession::loadPlugin(const std::string& path) {
    libraries.push_back(std::make_unique<PluginLibrary>(path, table));
}

FrameRange selectFrames(const SceneDescription& scene, const RenderOverrides& overrides) {
    FrameRange range;
    // Zero counts as unset here, like a negative number. With 10 frames in the scene and only
    // firstFrame 5 given, the range is 5-10; firstFrame 12 gives 12-10 and is refused.
    range.count = overrides.frames > 0 ? overrides.frames : scene.frames;
    range.first = overrides.firstFrame > 0 ? overrides.firstFrame : 1;
    range.last = overrides.lastFrame > 0 ? overrides.lastFrame : range.count;
    if (range.first > range.last || range.last > range.count) {
        const std::string frames =
            range.count == 1 ? "frame 1 only" : "frames 1-" + std::to_string(range.count);
        throw HostError("frames " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                        " are not in the animation, which has " + frames);
    }
    return range;
}

int renderThreadCount(const SceneDescription& scene, const RenderOverrides& overrides) {
    // Here 0 is a real override: it beats a scene's 8 and asks for one thread per processor.
    // hardware_concurrency may answer 0 when it cannot tell, hence the floor of 1.
    const int threads = overrides.threads >= 0 ? overrides.threads : scene.threads;
    if (threads > 0) return threads;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RenderSession::check(const SceneDescription& scene) { SceneSetup setup(scene, table, &log); }

RenderSummary RenderSession::render(const SceneDescription& scene, const RenderOverrides& overrides,
                                    const FrameSink& sink, const Progress& progress) {
    const auto setupStart = std::chrono::steady_clock::now();
    const FrameRange range = selectFrames(scene, overrides);
    RenderSummary summary;
    summary.frames = range.last - range.first + 1;
    summary.threads = renderThreadCount(scene, overrides);
    paths.setTextureFolder(overrides.textureFolder.empty() ? scene.textureFolder
                                                           : overrides.textureFolder);
    store.setColorSpaceRules(scene.textureSpaces);
    store.setMaxBitmapBytes(overrides.maxBitmapBytes >= 0
                                ? static_cast<std::size_t>(overrides.maxBitmapBytes)
                                : defaultMaxBitmapBytes());
    problems.clear();
    const int refusedBefore = log.refusedNames();

    Renderer renderer(summary.threads, &log, &table);
    SceneSetup setup(scene, table, &log);
    FrameSettings settings;
    settings.width = scene.width;
    settings.height = scene.height;
    settings.samples = scene.samples;
    settings.bucket = scene.bucket;
    settings.filtering = scene.filtering;
    settings.background = scene.background;

    // Locals go in reverse order: guard runs renderEnd while the threads, setup and renderer still
    // exist, on a normal return and on an exception alike.
    RenderThreads threads(summary.threads);
    RenderGuard guard(setup, renderer);
    // Read on the render threads as the first frame starts: a thread that has no file left to
    // start goes on to its buckets, and one whose bucket binds a bitmap still being read waits
    // for that file alone.
    BitmapReadAhead readAhead(store, paths, prefetchNames(setup.objects()), renderer.threadCount());
    const std::function<void()> readBitmaps = [&readAhead] { readAhead.run(); };
    summary.setupSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setupStart).count();
    FrameImage& image = frame;
    for (int number = range.first; number <= range.last; ++number) {
        // Frames count from 1 outside but from 0 here: frame 5 of 10 passes 4 and 10, even when
        // the range starts at 5.
        setup.applyFrame(number - 1, range.count);
        std::unique_ptr<PerspectiveCamera> camera;
        TracedView view;
        if (setup.traced()) {
            camera = setup.makeCamera(scene.width, scene.height);
            view = tracedView(setup, camera.get());
            // settings keeps a pointer to view, and view one to the camera, so both must live
            // until renderFrame returns.
            settings.traced = &view;
        }
        setup.frameBegin(&renderer);
        std::function<void(int, int)> bucketProgress;
        if (progress) {
            bucketProgress = [&](int done, int total) {
                // For the range 5-8, frame 7 reports position 3 of 4.
                progress(number, number - range.first + 1, summary.frames, done, total);
            };
        }
        RenderStats stats;
        try {
            stats = renderFrame(threads, renderer, settings, setup.objects(), image, bucketProgress,
                                number == range.first ? readBitmaps : nullptr);
        } catch (...) {
            // Closes the frame before the exception reaches guard, so frameEnd still precedes
            // renderEnd.
            setup.frameEnd(&renderer);
            throw;
        }
        setup.frameEnd(&renderer);
        summary.stats.add(stats);
        summary.missingBitmaps = problems.missing();
        summary.unreadableBitmaps = problems.unreadable();
        summary.refusedNames = log.refusedNames() - refusedBefore;
        if (sink) sink(number, range.count, image, stats);
    }
    return summary;
}

}  // namespace refhost
