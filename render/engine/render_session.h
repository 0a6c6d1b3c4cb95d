// One run of the reference host: the class table with the host's own "BitmapBuffer" class and
// the loaded plug-in libraries, the bitmap store, the frame buffer, and the renders of scenes:
// render begin, per frame the animated parameters, frame begin, the render threads (in the
// first frame reading the bitmaps that the objects name before their buckets) and frame end,
// then render end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/engine/class_registry.h"
#include "render/engine/frame_renderer.h"
#include "render/engine/message_log.h"
#include "render/engine/plugin_library.h"
#include "render/images/bitmap_buffer.h"
#include "render/images/bitmap_problems.h"
#include "render/images/image_store.h"
#include "render/images/texture_paths.h"
#include "render/scene/scene.h"

namespace refhost {

// What the command line can set over the scene; a negative number or an empty text keeps the
// scene's value.
struct RenderOverrides {
    int threads = -1;
    int frames = -1;      // the animation's frame count
    int firstFrame = -1;  // the frames to render, numbered 1 to the count (default: all)
    int lastFrame = -1;
    std::string textureFolder;
    // The most bytes one bitmap may take decoded; 0 for no limit (default:
    // defaultMaxBitmapBytes()).
    std::int64_t maxBitmapBytes = -1;
};

// The frames a render goes through: first to last of an animation of count frames.
struct FrameRange {
    int count = 1;
    int first = 1;
    int last = 1;
};

// The render threads that overrides give scene: its own count unless overridden, 0 meaning one
// per processor.
int renderThreadCount(const SceneDescription& scene, const RenderOverrides& overrides);

// The animation's frames that overrides select from scene. Throws HostError naming the
// animation's frames when the selection lies outside them or is empty.
FrameRange selectFrames(const SceneDescription& scene, const RenderOverrides& overrides);

struct RenderSummary {
    int frames = 0;  // rendered
    int threads = 0;
    RenderStats stats;
    // Setting the scene up and the render begin, before the first frame (which reads the
    // bitmaps that the objects name).
    double setupSeconds = 0.0;
    // Bitmaps that sampled as magenta: no file, or a file that cannot be read; and the
    // bitmap names that the plug-in refused (its message lines).
    int missingBitmaps = 0;
    int unreadableBitmaps = 0;
    int refusedNames = 0;
};

class RenderSession {
public:
    // Frame number (1 to frameCount, as numbered in the whole animation), its image and what
    // its render threads counted.
    using FrameSink = std::function<void(int number, int frameCount, const FrameImage& image,
                                         const RenderStats& stats)>;
    // The frame's number, its place among the selected frames (1 to selected), and the
    // buckets done and their total in it.
    using Progress =
        std::function<void(int number, int position, int selected, int done, int total)>;

    explicit RenderSession(MessageLog& log);
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Loads a plug-in library by path and registers its classes; throws HostError.
    void loadPlugin(const std::string& path);
    const ClassTable& classes() const { return table; }
    const std::vector<std::unique_ptr<PluginLibrary>>& plugins() const { return libraries; }

    // Sets scene up as a render would, without rendering or reading any bitmap, and takes it
    // down again. Throws HostError as render does for a scene that cannot be set up.
    void check(const SceneDescription& scene);

    // Renders the selected frames of scene (selectFrames), handing each to sink: the image is
    // the session's frame buffer, valid until the next frame. Throws
    // HostError for a scene that cannot be set up or a selection outside the animation
    // (nothing is rendered then) or an error of sink (render end still runs).
    RenderSummary render(const SceneDescription& scene, const RenderOverrides& overrides,
                         const FrameSink& sink, const Progress& progress = nullptr);

private:
    MessageLog& log;
    ClassTable table;
    ImageStore store;
    TexturePaths paths;
    BitmapProblems problems;
    BitmapBufferClass bitmapBuffer{store, paths, &problems};
    // Every frame of every render, so that only a frame larger than all before it takes fresh
    // memory.
    FrameImage frame;
    // Last, so that the libraries unload before the table they registered in goes.
    std::vector<std::unique_ptr<PluginLibrary>> libraries;
};

}  // namespace refhost
